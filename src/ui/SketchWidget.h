#pragma once

#include <QWidget>

#include "program/Program.h"

namespace lumark {

// The sketch box Lp: the persistent sketch image with the red cursor cross over it. Clicks point at
// dots; dropped files are picture requests.
class SketchWidget : public QWidget {
  Q_OBJECT

 public:
  SketchWidget(Program& program, QWidget* parent);

  // Repaints when the image was refreshed or the cursor moved.
  void Sync();

 signals:
  void handled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  Program& program_;
  uint32_t shownRefreshes_ = ~0u;
  std::array<CursorLine, 4> shownCursor_{};
};

// The progress box PROC.
class ProgressWidget : public QWidget {
 public:
  ProgressWidget(const ProgressBox& box, QWidget* parent);
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ProgressBox& box_;
  ProgressBox shown_;
};

// Accepts dropped files for the frame around the sketch while its drop mode allows it.
class SketchFrame : public QWidget {
  Q_OBJECT

 public:
  SketchFrame(Program& program, QWidget* parent);

 signals:
  void handled();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  Program& program_;
};

// The local files of a drop, in its order.
std::vector<std::string> DroppedFiles(const QDropEvent& event);

// Takes a drop (or the drag that leads to it) as a copy, whatever its source proposes; one that the
// source does not allow to be a copy is refused. False then.
bool TakeAsCopy(QDropEvent& event);

}  // namespace lumark
