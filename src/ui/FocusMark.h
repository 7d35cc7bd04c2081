#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace lumark {

// A frame the operator sees at a glance around whichever control of the window has the keyboard
// focus; the style's own focus ring is faint.
class FocusMark : public QObject {
  Q_OBJECT

 public:
  explicit FocusMark(QWidget* window);

  // The control the frame stands around, nullptr for none.
  QWidget* marked() const;

 private:
  void Follow(QWidget* focused);

  QWidget* window_;
  QPointer<QFocusFrame> frame_;
};

// The frame's look: a blue border two pixels wide.
extern const char kFocusMarkStyle[];

}  // namespace lumark
