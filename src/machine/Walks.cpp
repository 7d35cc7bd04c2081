#include "machine/Walks.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <span>

#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "machine/Carriage.h"
#include "machine/ContourGeometry.h"
#include "machine/MachineWait.h"
#include "machine/OperationBracket.h"
#include "machine/PerimeterPath.h"
#include "selection/MachineList.h"

namespace lumark {

namespace {

// Beyond the walk's own machine time, how long the machine may take to answer at its end.
constexpr int64_t kWalkMarginMs = 30000;

// The machine's time for a move between two dots at the step intervals last sent: each axis steps
// through 2 / Qualy machine units a dot, and the slower one decides.
int64_t MoveUs(WalkPoint from, WalkPoint to, const State& s) {
  const int64_t unitsX = std::llabs(int64_t{to.x} - from.x) * 2 / s.Qualy;
  const int64_t unitsY = std::llabs(int64_t{to.y} - from.y) * 2 / s.Qualy;
  return std::max(unitsX * s.StrikeTimes[2], unitsY * s.StrikeTimes[3]);
}

}  // namespace

void Walks::Command6_Click(int16_t Index) {
  const RunningOperation::Scope walk = p_.operation.Begin(Operation::Walk);
  p_.machines.RefDev(Connect::TheOnlyOne);
  walkUs_ = 0;
  if (Index == 0) WalkPerimeter();
  if (Index == 1) WalkContour();
}

bool Walks::Cancelled() const {
  return !p_.window(ControlName::Can).enabled;
}

WalkHooks Walks::Hooks() {
  return {[this](WalkPoint point) { Move(point); }, [this] { return Cancelled(); }};
}

void Walks::Move(WalkPoint to) {
  const State& s = p_.state;
  const WalkPoint from{s.Xcur, s.Ycur};
  p_.carriage.MoveTo(to.x, to.y, Strike::No);
  // A move that was not made (the link is down, a coordinate is negative) leaves the cursor.
  if (s.Xcur == to.x && s.Ycur == to.y) walkUs_ += MoveUs(from, to, s);
}

void Walks::SeeBackTo(WalkPoint start) {
  const int64_t waitMs =
      std::min<int64_t>(walkUs_ / 1000 + kWalkMarginMs, std::numeric_limits<int32_t>::max());
  p_.wait.AwaitArrival(start, static_cast<int32_t>(waitMs), kWalkStopped);
}

void Walks::WalkPerimeter() {
  State& s = p_.state;
  s.StatusLine = "Обход рабочей зоны";
  p_.state.en(kFalse);
  const PerimeterRoute route = PlanPerimeter(s.W, s.H, {s.Xcur, s.Ycur});
  p_.bracket.ONS();
  p_.window(ControlName::Can).enabled = true;
  // Opening the operation may have connected a machine; the first move goes where the cursor is now.
  lumark::WalkPerimeter(route, {s.Xcur, s.Ycur}, Hooks());
  SeeBackTo(route.start);
  p_.window(ControlName::Can).enabled = false;
  // The machine has worked off the walk (or the wait was given up): the drives go off behind it.
  p_.bracket.OFF(Wait::No);
  p_.state.en(kTrue);
}

void Walks::WalkContour() {
  State& s = p_.state;
  p_.state.en(kFalse);
  p_.window(ControlName::Can).enabled = true;
  const WalkPoint start{s.Xcur, s.Ycur};
  // No opening of the operation: the walk moves with the step intervals and caches as they stand.
  const ContourPlan plan =
      PlanContour(std::span<const uint8_t>(s.Tones), s.W, s.H, start, [this] { return Cancelled(); });
  lumark::WalkContour(plan.points, start, Hooks());
  SeeBackTo(start);
  p_.bracket.OFF(Wait::No);
  p_.state.en(kTrue);
  p_.window(ControlName::Can).enabled = false;
}

}  // namespace lumark
