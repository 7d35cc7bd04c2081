#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "estimate/JobEstimates.h"
#include "program/Program.h"

namespace lumark {

class MessageDialog;
class ProgressWidget;
class SketchWidget;

// The main window: one widget per control of the window model, placed from the control table.
// Widget events become the program's handler calls, and Render() brings every widget up to date
// with the model after each handler and at every yield. Nothing here decides behaviour.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(Program& program);
  ~MainWindow() override;

  // Starts the 100 ms timer and loads the window (Form_Load).
  void Start();
  void Render();

  // The widget of a control, for tests.
  QWidget* WidgetOf(ControlName name, int index = 0) const;
  MessageDialog* Message() const { return message_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Bound {
    std::size_t slot;  // position in the model's controls
    QWidget* widget;
    Control shown;  // what the widget shows now
    bool first = true;
  };

  QWidget* Create(const Control& control, QWidget* parent);
  void Connect(Bound& bound);
  void Sync(Bound& bound);
  void SyncForm();
  Control& ModelOf(const Bound& bound) { return program_.window.controls()[bound.slot]; }
  // Runs a handler and shows what it changed.
  template <typename F>
  void Handle(F&& handler) {
    handler();
    Render();
  }

  Program& program_;
  std::vector<Bound> bound_;
  SketchWidget* sketch_ = nullptr;
  ProgressWidget* progress_ = nullptr;
  MessageDialog* message_ = nullptr;
  QTimer timer_;
  // The predicted job times in the hints of the order buttons and of "Старт", polled by the timer.
  JobEstimates estimates_;
  bool rendering_ = false;
  bool shownVisible_ = false;
};

}  // namespace lumark
