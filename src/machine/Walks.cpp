#include "machine/Walks.h"

#include <span>

#include "core/State.h"
#include "core/WindowModel.h"
#include "machine/Carriage.h"
#include "machine/ContourGeometry.h"
#include "machine/OperationBracket.h"
#include "machine/PerimeterPath.h"
#include "selection/MachineList.h"

namespace lumark {

void Walks::Command6_Click(int16_t Index) {
  p_.machines.RefDev(Connect::TheOnlyOne);
  if (Index == 0) WalkPerimeter();
  if (Index == 1) WalkContour();
}

bool Walks::Cancelled() const {
  return !p_.window(ControlName::Can).enabled;
}

WalkHooks Walks::Hooks() {
  return {[this](WalkPoint point) { p_.carriage.MoveTo(point.x, point.y, Strike::No); },
          [this] { return Cancelled(); }};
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
  p_.window(ControlName::Can).enabled = false;
  // The drives go off behind the queued moves; nothing waits for the machine to finish them.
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
  p_.bracket.OFF(Wait::No);
  p_.state.en(kTrue);
  p_.window(ControlName::Can).enabled = false;
}

}  // namespace lumark
