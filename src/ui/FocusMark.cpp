/*
 * Listens to the application's focus changes and moves one QFocusFrame to the focused widget
 * inside the window, or takes it away.
 */
#include "ui/FocusMark.h"

#include <QApplication>
#include <QFocusFrame>
#include <QWidget>

namespace lumark {

const char kFocusMarkStyle[] = "QFocusFrame { border: 2px solid #1c5fb8; border-radius: 3px; }";

FocusMark::FocusMark(QWidget* window) : QObject(window), window_(window), frame_(new QFocusFrame(window)) {
  frame_->setStyleSheet(QString::fromLatin1(kFocusMarkStyle));
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

QWidget* FocusMark::marked() const {
  return frame_ ? frame_->widget() : nullptr;
}

void FocusMark::Follow(QWidget* focused) {
  if (!frame_) return;
  // The window itself and widgets of other windows, a dialog for one, get no frame.
  const bool ours = focused != nullptr && focused != window_ && window_->isAncestorOf(focused);
  frame_->setWidget(ours ? focused : nullptr);
}

}  // namespace lumark
