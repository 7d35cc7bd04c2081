#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "ui/PictureWindow.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;

// What the source of a drag is told at each step.
struct Answer {
  bool accepted = false;
  Qt::DropAction action = Qt::IgnoreAction;
};

// A drag from another program over the sketch or its frame, offering `offered` and proposing
// `proposed`, as a file manager does: Shift asks it for a move.
struct Drag {
  Answer enter, move, drop;
};

// The keys held during the drag, by which Qt proposes an action (Shift a move, Ctrl a copy, both a link).
Qt::KeyboardModifiers AskingFor(Qt::DropAction action) {
  switch (action) {
    case Qt::MoveAction:
      return Qt::ShiftModifier;
    case Qt::LinkAction:
      return Qt::ControlModifier | Qt::ShiftModifier;
    default:
      return Qt::ControlModifier;
  }
}

// Each event's answer, once the target has seen it; the proposal is checked to be the one asked for.
template <typename Event>
Answer Send(QWidget* target, Event& event, Qt::DropAction proposed) {
  EXPECT_EQ(event.proposedAction(), proposed);
  QCoreApplication::sendEvent(target, &event);
  return {event.isAccepted(), event.dropAction()};
}

Drag DragOnto(QWidget* target, const fs::path& file, Qt::DropActions offered, Qt::DropAction proposed) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
  const Qt::KeyboardModifiers keys = AskingFor(proposed);
  Drag drag;
  QDragEnterEvent enter(QPoint(3, 3), offered, &data, Qt::LeftButton, keys);
  drag.enter = Send(target, enter, proposed);
  QDragMoveEvent move(QPoint(4, 4), offered, &data, Qt::LeftButton, keys);
  drag.move = Send(target, move, proposed);
  QDropEvent drop(QPointF(4, 4), offered, &data, Qt::LeftButton, keys);
  drag.drop = Send(target, drop, proposed);
  return drag;
}

// The program only reads a dropped file, so it takes every drop as a copy, whatever the source
// proposes: a file manager that is told "moved" deletes the operator's original. A source that
// allows no copy is refused, and the file is not loaded.
TEST(Drops, ADroppedFileIsTakenAsACopyWhateverTheSourceProposes) {
  const struct {
    const char* what;
    Qt::DropActions offered;
    Qt::DropAction proposed;
    bool taken;
  } cases[] = {
      {"move proposed, copy allowed", Qt::CopyAction | Qt::MoveAction, Qt::MoveAction, true},
      {"copy proposed", Qt::CopyAction | Qt::MoveAction, Qt::CopyAction, true},
      {"link proposed, copy allowed", Qt::CopyAction | Qt::LinkAction, Qt::LinkAction, true},
      {"move only", Qt::MoveAction, Qt::MoveAction, false},
  };
  for (const auto& c : cases) {
    for (const N target : {N::Lp, N::Pic}) {
      SCOPED_TRACE(std::string(c.what) + (target == N::Lp ? ", on the sketch" : ", on its frame"));
      PictureWindow w;
      w.Ticks(1);  // the frame takes drops once the tick has let it
      const fs::path picture = w.Picture("dropped.png", Qt::white, 6, 4);
      const Drag drag = DragOnto(w.view.WidgetOf(target), picture, c.offered, c.proposed);
      for (const Answer& answer : {drag.enter, drag.move, drag.drop}) {
        EXPECT_EQ(answer.accepted, c.taken);
        if (answer.accepted) {
          EXPECT_EQ(answer.action, Qt::CopyAction);
        }
      }
      w.Ticks();
      EXPECT_EQ(w.program.state.W, c.taken ? 6 : 1);
      EXPECT_TRUE(fs::exists(picture));
    }
  }
}

// A drop without a local file is refused outright, whatever its source proposed: its source is told
// that nothing was done, never "moved".
TEST(Drops, ADropWithoutALocalFileIsRefused) {
  PictureWindow w;
  w.Ticks(1);
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/picture.png")});
  QDropEvent drop(QPointF(3, 3), Qt::CopyAction | Qt::MoveAction, &remote, Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_EQ(drop.proposedAction(), Qt::MoveAction);
  QCoreApplication::sendEvent(w.view.WidgetOf(N::Lp), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_TRUE(w.program.state.PicturePath.empty());
}

}  // namespace
}  // namespace lumark
