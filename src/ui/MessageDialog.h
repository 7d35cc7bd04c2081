#pragma once

#include <QDialog>
#include <string>

#include "program/Program.h"

class QLabel;
class QPushButton;

namespace lumark {

// The program's non-modal message window, drawn from the window model.
class MessageDialog : public QDialog {
  Q_OBJECT

 public:
  MessageDialog(Program& program, QWidget* owner);
  void Sync();

 signals:
  void handled();

 public slots:
  // Escape: the window's button.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Program& program_;
  QLabel* text_;
  QLabel* icon_;
  QPushButton* button_;
  uint32_t shownShows_ = 0;
  std::string shownTitle_;
};

}  // namespace lumark
