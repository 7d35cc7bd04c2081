#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "estimate/JobEstimates.h"
#include "program/Program.h"

namespace lumark {

class FocusMark;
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
  const FocusMark& Focus() const { return *focusMark_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Bound {
    std::size_t slot;  // position in the model's controls
    QWidget* widget;
    Control shown;          // what the widget shows now
    Qt::FocusPolicy focus;  // how it takes the focus while nothing covers it
    bool first = true;
  };

  QWidget* Create(const Control& control, QWidget* parent);
  void Connect(Bound& bound);
  void AddKeys();
  void Sync(Bound& bound, bool covered);
  void SyncForm();
  // The frame the window manager put around the window, and where the window stands now.
  void ReportPlace();
  // Panels stacked as the model has them; the keyboard focus goes to the panel on top, or back to
  // the button that showed the panel that was closed.
  void Restack();
  void FocusFirstControlOf(QWidget* panel);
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
  FocusMark* focusMark_ = nullptr;
  std::vector<ControlName> shownStack_;
  QPoint askedPosition_;
  bool positionAsked_ = false;
  QTimer timer_;
  // The predicted job times in the hints of the order buttons and of "Старт", polled by the timer.
  JobEstimates estimates_;
  bool rendering_ = false;
  bool shownVisible_ = false;
};

}  // namespace lumark
