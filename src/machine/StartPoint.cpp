#include "machine/StartPoint.h"

#include "core/Rounding.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "job/Autosave.h"
#include "machine/Carriage.h"
#include "machine/MachineWait.h"
#include "machine/OperationBracket.h"
#include "selection/MachineList.h"
#include "settings/Settings.h"

namespace lumark {

namespace {

constexpr int16_t kLeftButton = 1;
constexpr int16_t kNoKey = 0;
constexpr int16_t kCtrl = 2;
constexpr int32_t kArrivalMs = 30000;

int32_t Half(int32_t side) {
  return RoundToInt32(side / 2.0);
}

}  // namespace

// Index must be 0 to 8, which Pos_Click checks. Index 5 on a 7 x 5 map takes column 2 and row 1:
// dot (6, 2).
WalkPoint PresetPoint(int16_t Index, int32_t W, int32_t H) {
  const int32_t columns[] = {0, Half(W), W - 1};
  const int32_t rows[] = {0, Half(H), H - 1};
  return {columns[Index % 3], rows[Index / 3]};
}

void StartPoint::Pos_Click(int16_t Index) {
  if (Index < 0 || Index > 8) return;
  const RunningOperation::Scope move = p_.operation.Begin(Operation::StartPointMove);
  const State& s = p_.state;
  p_.machines.RefDev(Connect::TheOnlyOne);
  const WalkPoint preset = PresetPoint(Index, s.W, s.H);
  if (p_.window(ControlName::PhLog).value == 0) {
    p_.carriage.SetPoint(preset.x, preset.y);
    return;
  }
  p_.bracket.ONS();
  DriveTo(preset);
}

void StartPoint::PhLog_Click() {
  Control& mode = p_.window(ControlName::PhLog);
  mode.caption = mode.value == 0 ? "Позиция" : "Переместить";
}

void StartPoint::Lp_MouseDown(int16_t Button, int16_t Shift, float X, float Y) {
  if (p_.window(ControlName::Can).enabled) return;
  p_.settings.Conf_save();
  const State& s = p_.state;
  const WalkPoint dot{RoundToInt32(static_cast<double>(X) * s.Qualy),
                      RoundToInt32(static_cast<double>(Y) * s.Qualy)};
  if (Button != kLeftButton) return;
  if (Shift == kNoKey) {
    const RunningOperation::Scope move = p_.operation.Begin(Operation::StartPointMove);
    p_.bracket.ONS();
    p_.state.StatusLine = "Перемещение";
    DriveTo(dot);
  } else if (Shift == kCtrl) {
    p_.carriage.SetPoint(dot.x, dot.y);
  }
}

void StartPoint::DriveTo(WalkPoint dot) {
  p_.carriage.MoveTo(dot.x, dot.y, Strike::No);
  p_.wait.AwaitArrival(dot, kArrivalMs, kOperationStopped);
  p_.bracket.OFF(Wait::No);
  SaveCursor();
}

void StartPoint::SaveCursor() {
  const State& s = p_.state;
  // The link is checked after OFF, so a cursor is not saved if the machine is offline by then.
  if (s.MemPath.empty() || s.LinkCode != link_code::kOnline) return;
  if (p_.autosave.OpenJobFile()) p_.autosave.Save(Autosave::What::Cursor);
  p_.autosave.CloseJobFile();
}

}  // namespace lumark
