/*
 * Paints the sketch and the progress box from the program's model and turns mouse presses and file
 * drops into program calls. The Sync() methods compare the model with a remembered copy and only
 * schedule a repaint on a difference; paintEvent() draws later. Input runs a program handler first
 * and then emits handled(), so that listeners find the model already changed. Both drop targets
 * share the helpers that gather local files and insist on a copy.
 */
#include "ui/SketchWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace lumark {

namespace {

// Ends are compared in order, so a line with its two ends swapped counts as changed.
bool SameCursor(const std::array<CursorLine, 4>& a, const std::array<CursorLine, 4>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2) return false;
  }
  return true;
}

// Buttons other than these three give 0, and mousePressEvent() still passes that on.
int16_t ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

// One bit per held key, added up: Shift with Alt gives 1 + 4 = 5.
int16_t ShiftOf(Qt::KeyboardModifiers modifiers) {
  int16_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= 1;
  if (modifiers & Qt::ControlModifier) shift |= 2;
  if (modifiers & Qt::AltModifier) shift |= 4;
  return shift;
}

// Any URL counts here, local or not; a drag of web links is refused only at the drop, when
// DroppedFiles() comes back empty.
bool OffersFiles(const QDropEvent& event) {
  return event.mimeData() != nullptr && event.mimeData()->hasUrls();
}

// Hands the drop's local files to the control; false when the drop holds none or cannot be a copy.
bool DropFiles(Program& program, ControlName control, QDropEvent& event) {
  const auto files = DroppedFiles(event);
  if (files.empty()) {
    event.ignore();  // no action at all reaches the source
    return false;
  }
  if (!TakeAsCopy(event)) return false;
  program.Drop(control, files);
  return true;
}

}  // namespace

bool TakeAsCopy(QDropEvent& event) {
  // The program only reads the file: a drop taken as a move would have the other program delete it.
  if ((event.possibleActions() & Qt::CopyAction) == 0) {
    event.ignore();
    return false;
  }
  event.setDropAction(Qt::CopyAction);
  event.accept();
  return true;
}

std::vector<std::string> DroppedFiles(const QDropEvent& event) {
  std::vector<std::string> files;
  if (event.mimeData() == nullptr) return files;
  for (const QUrl& url : event.mimeData()->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  }
  return files;
}

SketchWidget::SketchWidget(Program& program, QWidget* parent) : QWidget(parent), program_(program) {
  setAcceptDrops(true);
  // Qt no longer erases the background, so paintEvent() has to cover the whole widget; its black
  // fill does that where the image does not reach.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SketchWidget::Sync() {
  const WindowModel& w = program_.window;
  // shownRefreshes_ starts at ~0u, so a count still at 0 already differs on the first call.
  if (w.sketch.refreshes != shownRefreshes_ || !SameCursor(w.cursor, shownCursor_)) {
    shownRefreshes_ = w.sketch.refreshes;
    shownCursor_ = w.cursor;
    update();
  }
}

void SketchWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const Bitmap& image = program_.window.sketch;
  if (image.width > 0 && image.height > 0) {
    // Wraps the model's pixels without copying, so the view must not outlive this call. Rows
    // follow each other without padding: 100 dots take 400 bytes.
    const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                      image.width * 4, QImage::Format_RGB32);
    painter.drawImage(0, 0, view);
  }
  // The cursor is drawn over the image and not into it, so moving it leaves the sketch pixels
  // untouched.
  painter.setPen(QColor(255, 0, 0));
  for (const CursorLine& line : program_.window.cursor)
    painter.drawLine(line.x1, line.y1, line.x2, line.y2);
}

void SketchWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // The image is painted unscaled at 0,0, so widget coordinates are also image coordinates.
  program_.MouseDown(ControlName::Lp, ButtonOf(event->button()), ShiftOf(event->modifiers()),
                     static_cast<float>(at.x()), static_cast<float>(at.y()));
  emit handled();
}

void SketchWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (OffersFiles(*event)) TakeAsCopy(*event);
}

void SketchWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (OffersFiles(*event)) TakeAsCopy(*event);
}

void SketchWidget::dropEvent(QDropEvent* event) {
  if (DropFiles(program_, ControlName::Lp, *event)) emit handled();
}

// The box is held by reference and must outlive the widget.
ProgressWidget::ProgressWidget(const ProgressBox& box, QWidget* parent) : QWidget(parent), box_(box) {}

void ProgressWidget::Sync() {
  if (box_.barWidth != shown_.barWidth || box_.text != shown_.text || box_.textX != shown_.textX) {
    // paintEvent() draws from this copy, not from box_, so a change appears only after a Sync().
    shown_ = box_;
    update();
  }
}

void ProgressWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  painter.setPen(palette().dark().color());
  // A one-pixel outline reaches one pixel beyond the rectangle's size, so 100 pixels of width need
  // a rectangle of 99.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (shown_.barWidth > 0) painter.fillRect(0, 0, shown_.barWidth, height(), QColor(255, 0, 0));
  if (!shown_.text.empty()) {
    painter.setPen(Qt::black);
    painter.drawText(QRect(shown_.textX, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(shown_.text));
  }
}

SketchFrame::SketchFrame(Program& program, QWidget* parent) : QWidget(parent), program_(program) {
  setAcceptDrops(true);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xAB, 0xAB, 0xAB));  // the colour of an application workspace
  setPalette(p);
}

void SketchFrame::dragEnterEvent(QDragEnterEvent* event) {
  // In other modes the drag stays unaccepted and Qt delivers no drop here; dropEvent() does not
  // look at the mode itself.
  if (program_.window(ControlName::Pic).dropMode == 1 && OffersFiles(*event)) TakeAsCopy(*event);
}

void SketchFrame::dragMoveEvent(QDragMoveEvent* event) {
  if (program_.window(ControlName::Pic).dropMode == 1 && OffersFiles(*event)) TakeAsCopy(*event);
}

void SketchFrame::dropEvent(QDropEvent* event) {
  if (DropFiles(program_, ControlName::Pic, *event)) emit handled();
}

}  // namespace lumark
