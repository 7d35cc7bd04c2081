#include "diagnostics/LinkSpeedCheck.h"

#include "core/MainTick.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"
#include "job/Progress.h"
#include "link/OutputBuffer.h"
#include "machine/OperationBracket.h"

namespace lumark {

namespace {

constexpr int32_t kTestMs = 20000;
constexpr int32_t kStepMs = 100;
constexpr int kUncountedBytes = 32;
constexpr int kBytesPerPass = 4;

}  // namespace

std::string LinkRateCaption(int32_t byteCount) {
  return "Скорость " + NumStr(static_cast<double>(byteCount / (kTestMs / 1000))) + " байт/сек";
}

void LinkSpeedCheck::Chanel_Click() {
  const RunningOperation::Scope test = p_.operation.Begin(Operation::MachineTest);
  State& s = p_.state;
  Control& cancel = p_.window(ControlName::Can);
  p_.state.en(kFalse);
  p_.bracket.ONS();
  p_.progress.Start(kTestMs);
  s.ElapsedMs = 0;
  s.ProgressDone = 0;
  cancel.enabled = true;

  // These stay queued (the buffer writes itself out only beyond 32 bytes), so the first counted
  // bytes already meet a full queue.
  for (int i = 0; i < kUncountedBytes; ++i)
    p_.out.SendByte(0, OutputBuffer::kTimeWait);

  int32_t stepTick = p_.platform.Tick();
  p_.progress.Refresh();
  int32_t byteCount = 0;
  int32_t elapsed = 0;
  do {
    // The test time advances by whole steps however late a step is seen, so the count is always
    // divided by the full 20 seconds.
    const int32_t now = p_.platform.Tick();
    if (ElapsedMs(now, stepTick) >= kStepMs) {
      elapsed += kStepMs;
      s.ProgressDone = elapsed;
      p_.progress.Refresh();
      p_.tick.Main();
      stepTick = p_.platform.Tick();
    }
    if (elapsed >= kTestMs) break;
    for (int i = 0; i < kBytesPerPass; ++i)
      p_.out.SendByte(0, OutputBuffer::kTimeWait);
    byteCount += kBytesPerPass;
  } while (s.LinkCode == link_code::kOnline && cancel.enabled);
  p_.progress.Refresh();

  const bool ran = s.LinkCode == link_code::kOnline && cancel.enabled;
  // A machine switched off and on under the test took the rest of the bytes in its new count: it is
  // let go of, and the rate it was measured at is none.
  const bool inStep = s.LinkCode == link_code::kOnline && p_.bracket.MachineInStep();
  p_.window(ControlName::Chanel).caption = ran && inStep ? LinkRateCaption(byteCount) : "Тест не проведён";
  p_.state.en(kTrue);
  cancel.enabled = false;
}

}  // namespace lumark
