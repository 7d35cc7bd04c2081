#include "diagnostics/MachineChecks.h"

#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/Rounding.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"
#include "job/Progress.h"
#include "link/OutputBuffer.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "machine/OperationBracket.h"
#include "settings/Settings.h"

namespace lumark {

namespace {

constexpr int32_t kPauseUs = 50000;
constexpr int kWarmUpBatches = 20;
constexpr int kMeasuredBatches = 10;
constexpr int kPausesPerBatch = 20;
// 10,016 ms, the time 200 pauses of 50 ms take on a machine whose clock keeps its norm, times
// 10,000: divided by the measured milliseconds it gives the rate in hundredths of a per cent.
constexpr int64_t kNormMsTimesTenThousand = 100160000;

constexpr uint8_t kCoilOff = 80;  // 80 + Index: "Откл" sends 80, "Вкл" 81

constexpr char kNotCarriedOut[] = "Тест не проведён";

}  // namespace

std::string ClockCheckCaption(int32_t elapsedMs) {
  if (elapsedMs <= 0) return kNotCarriedOut;
  const double percent = static_cast<double>(kNormMsTimesTenThousand / elapsedMs) / 100;
  return "Частота от нормы " + NumStr(percent) + "%";
}

bool MachineChecks::Cancelled() const {
  return !p_.window(ControlName::Can).enabled;
}

void MachineChecks::EnableCancel(bool enabled) {
  p_.window(ControlName::Can).enabled = enabled;
}

bool MachineChecks::QueuePauses(int count) {
  for (int i = 0; i < count; ++i) {
    if (Cancelled()) return false;
    p_.commands.QueuePause(kPauseUs);
  }
  return true;
}

void MachineChecks::GenTest_Click() {
  const RunningOperation::Scope test = p_.operation.Begin(Operation::MachineTest);
  State& s = p_.state;
  Control& button = p_.window(ControlName::GenTest);
  p_.state.en(kFalse);
  button.caption = "Тестирование";
  EnableCancel(true);
  p_.progress.Start(kWarmUpBatches + kMeasuredBatches);

  // The warm-up is not timed: it fills the machine, whose pace limits the writes from then on.
  for (int batch = 1; batch <= kWarmUpBatches; ++batch) {
    p_.progress.Refresh();
    if (!QueuePauses(kPausesPerBatch)) break;
    s.ProgressDone = batch;
  }
  p_.progress.Refresh();

  const int32_t t1 = p_.platform.Tick();
  for (int batch = 1; batch <= kMeasuredBatches; ++batch) {
    if (!QueuePauses(kPausesPerBatch)) break;
    s.ProgressDone = kWarmUpBatches + batch;
    p_.progress.Refresh();
  }
  const int32_t t2 = p_.platform.Tick();

  // A measurement that took no time has measured nothing; the link is left as it stands, so that
  // the closing below still reaches the machine.
  const bool measured = s.LinkCode == link_code::kOnline && !Cancelled();
  button.caption = measured ? ClockCheckCaption(ElapsedMs(t2, t1)) : kNotCarriedOut;

  p_.progress.Refresh();
  // Pauses lost with the bridge chip of a machine switched off and on made the clock look fast.
  if (!p_.bracket.OFF(Wait::ForTheMachine)) button.caption = kNotCarriedOut;
  EnableCancel(false);
  p_.state.en(kTrue);
}

void MachineChecks::TestMotors_Click(int16_t Index) {
  const RunningOperation::Scope test = p_.operation.Begin(Operation::MachineTest);
  if (Index >= 0 && Index <= 3) StepMotorStage(Index);
  if (Index == 4) RunMotors();
}

void MachineChecks::StepMotorStage(int16_t Index) {
  State& s = p_.state;
  p_.bracket.ONS();
  const int dX = Index == 0 ? -2 : Index == 1 ? 2 : 0;
  const int dY = Index == 2 ? -2 : Index == 3 ? 2 : 0;
  // The offsets run through the motor's four stages 0, 2, 4, 6; an odd offset joins them.
  s.Offsets[0] = static_cast<int16_t>((s.Offsets[0] + dX) & 6);
  s.Offsets[1] = static_cast<int16_t>((s.Offsets[1] + dY) & 6);
  // The machine takes its present position as the origin and stays there while the offsets change.
  p_.commands.Stan_Set_X(0);
  p_.commands.Stan_Set_Y(0);
  p_.commands.Stan_Mov_XY(0, 0);
  p_.commands.Stan_Ref_Sm();
  const std::string stageX = std::to_string(s.Offsets[0] / 2 + 1);
  const std::string stageY = std::to_string(s.Offsets[1] / 2 + 1);
  p_.window(ControlName::TestMotors, 0).caption = stageX;
  p_.window(ControlName::TestMotors, 1).caption = stageX;
  p_.window(ControlName::TestMotors, 2).caption = stageY;
  p_.window(ControlName::TestMotors, 3).caption = stageY;
  p_.bracket.OFF(Wait::ForTheMachine);
  p_.state.en(kTrue);
}

int32_t MachineChecks::RunSide(int16_t box) const {
  return RoundToInt32(NumVal(p_.window(ControlName::TestRad, box).text));
}

void MachineChecks::RunMotors() {
  State& s = p_.state;
  p_.bracket.ONS();
  p_.state.en(kFalse);
  EnableCancel(true);
  // The boxes are read afresh on every round, so the rectangle can be changed while it runs.
  do {
    const int32_t w = RunSide(0);
    const int32_t hv = RunSide(1);
    p_.carriage.MoveTo(0, 0, Strike::No);
    p_.carriage.MoveTo(0, hv, Strike::No);
    p_.carriage.MoveTo(w, hv, Strike::No);
    p_.carriage.MoveTo(w, 0, Strike::No);
  } while (s.LinkCode == link_code::kOnline && !Cancelled());
  EnableCancel(false);
  p_.bracket.OFF(Wait::ForTheMachine);
  p_.state.en(kTrue);
}

void MachineChecks::TestTrans_Click(int16_t Index) {
  const RunningOperation::Scope test = p_.operation.Begin(Operation::MachineTest);
  if (Index != 0 && Index != 1) return;
  p_.bracket.ONS();
  p_.out.SendByte(static_cast<uint8_t>(kCoilOff + Index), OutputBuffer::kTimeWait);
  p_.out.Flush(OutputBuffer::kTimeWait);
}

void MachineChecks::Ydar_Click() {
  const RunningOperation::Scope test = p_.operation.Begin(Operation::MachineTest);
  State& s = p_.state;
  s.StatusLine = "Удар";
  // The strike uses the strike and return times the settings panel shows now.
  p_.settings.Conf_save();
  p_.commands.RefData(Timings::Now);
  p_.commands.Stan_Ydar(s.StrikeTimes[0], 0);
  p_.out.Flush(5);
  p_.bracket.OFF(Wait::ForTheMachine);
}

void MachineChecks::generator_Click() {
  const RunningOperation::Scope test = p_.operation.Begin(Operation::MachineTest);
  State& s = p_.state;
  p_.state.en(kFalse);
  EnableCancel(true);
  p_.commands.RefData(Timings::Now);
  // Each strike ends with a flush of full commands, so they go out eight at a time, as fast as the
  // machine takes them; "Отмена" is seen during those writes.
  while (s.LinkCode == link_code::kOnline && !Cancelled())
    p_.commands.Stan_Ydar(s.StrikeTimes[0], 0);
  EnableCancel(false);
  p_.bracket.OFF(Wait::ForTheMachine);
  p_.state.en(kTrue);
}

}  // namespace lumark
