#include "machine/Carriage.h"

#include "core/Platform.h"
#include "core/Rounding.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "link/OutputBuffer.h"
#include "machine/CommandSet.h"

namespace lumark {

namespace {

constexpr int16_t kRestoreMode = 2;  // step intervals while the restore panel is shown

int32_t DotToMachineFloor(int32_t dot, int32_t qualy) {
  return static_cast<int32_t>(2 * static_cast<int64_t>(dot) / qualy);
}

// The sketch pixel of a dot: the dot divided by the scale, rounded down (also for negative dots).
int FloorDiv(int32_t dot, int32_t qualy) {
  const int32_t quotient = dot / qualy;
  return (dot % qualy != 0 && (dot < 0) != (qualy < 0)) ? quotient - 1 : quotient;
}

}  // namespace

void Carriage::MoveTo(int32_t Xp, int32_t Yp, Strike strike) {
  State& s = p_.state;
  if (s.LinkCode != link_code::kOnline || Xp < 0 || Yp < 0) return;

  const int16_t mode = p_.window(ControlName::Sovmest).visible ? kRestoreMode : s.StepMode;
  s.StrikeTimes[2] = s.StepTimes[static_cast<std::size_t>(2 * mode)];
  s.StrikeTimes[3] = s.StepTimes[static_cast<std::size_t>(2 * mode + 1)];
  p_.commands.Stan_Ref_Conf();

  s.Xcur = Xp;
  s.Ycur = Yp;
  s.TargetX = DotToMachineFloor(Xp, s.Qualy);
  s.TargetY = DotToMachineFloor(Yp, s.Qualy);
  DrawCur(Xp, Yp);
  // Where a cancel press or a tick is seen during long walks and jobs.
  p_.platform.Yield();

  // The move and the strike go out in one stream. A link re-established inside one of their
  // write-outs lost with the bridge chip what had gone of them: both are queued again, whole,
  // behind the recovery, which forgot the position sent (so the move names both axes).
  while (!QueueMoveAndStrike(strike) && s.LinkCode == link_code::kOnline) {
  }
  s.SentX = s.TargetX;
  s.SentY = s.TargetY;
}

bool Carriage::QueueMoveAndStrike(Strike strike) {
  const int64_t stream = p_.out.Stream();
  QueueMove();
  if (p_.out.Stream() != stream) return false;
  if (strike == Strike::Yes) p_.commands.Stan_Ydar(p_.state.StrikeTimes[0], 0);
  return p_.out.Stream() == stream;
}

void Carriage::QueueMove() {
  const State& s = p_.state;
  const bool xDiffers = s.SentX != s.TargetX;
  const bool yDiffers = s.SentY != s.TargetY;
  if (xDiffers && yDiffers) {
    p_.commands.Stan_Mov_XY(s.TargetX, s.TargetY);
  } else if (xDiffers) {
    p_.commands.Stan_Mov_X(s.TargetX);
  } else if (yDiffers) {
    p_.commands.Stan_Mov_Y(s.TargetY);
  }
}

void Carriage::SetPoint(int32_t Xp, int32_t Yp) {
  State& s = p_.state;
  s.Xcur = Xp;
  s.Ycur = Yp;
  s.TargetX = RoundToInt32(2.0 * Xp / s.Qualy);
  s.TargetY = RoundToInt32(2.0 * Yp / s.Qualy);
  DrawCur(s.Xcur, s.Ycur);
  if (s.LinkCode != link_code::kOnline) return;
  p_.commands.Stan_Set_Y(s.TargetY);
  p_.commands.Stan_Set_X(s.TargetX);
  p_.out.Flush(10000);
}

void Carriage::DrawCur(int32_t X, int32_t Y) {
  // The arms lie a whole number of pixels off the centre, so rounding the centre down once rounds
  // every end point down.
  const int px = FloorDiv(X, p_.state.Qualy);
  const int py = FloorDiv(Y, p_.state.Qualy);
  auto& lines = p_.window.cursor;
  lines[0] = {px - 2, py, px - 7, py};  // left
  lines[1] = {px + 2, py, px + 7, py};  // right
  lines[2] = {px, py - 2, px, py - 7};  // up
  lines[3] = {px, py + 2, px, py + 7};  // down
}

}  // namespace lumark
