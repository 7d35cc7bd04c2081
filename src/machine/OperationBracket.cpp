#include "machine/OperationBracket.h"

#include <string>
#include <string_view>

#include "core/State.h"
#include "link/OutputBuffer.h"
#include "link/SetupExchange.h"
#include "machine/CommandSet.h"
#include "machine/MachineWait.h"
#include "selection/MachineList.h"

namespace lumark {

namespace {

constexpr int32_t kOpeningPauseUs = 50000;
constexpr int32_t kCatchUpTimeoutMs = 30000;
constexpr std::string_view kDone = "\rОперация выполнена";
constexpr std::string_view kFailed = "\rОшибка";

}  // namespace

void OperationBracket::ONS() {
  State& s = p_.state;
  p_.machines.RefDev(Connect::TheOnlyOne);
  // Without an online machine, StepMode and the old status text stay as they were.
  if (s.LinkCode != link_code::kOnline) return;
  p_.commands.Stan_Ref_Sm();
  p_.commands.QueuePause(kOpeningPauseUs);
  s.StepMode = 0;
  s.StatusLine.clear();
  p_.commands.RefData(Timings::Now);  // its closing flush writes out the pause with the registers
}

bool OperationBracket::MachineInStep() {
  return p_.wait.AwaitAnswerInStep(kCatchUpTimeoutMs, kOperationStopped) == CaughtUp::Answered;
}

bool OperationBracket::OFF(Wait wait) {
  State& s = p_.state;
  if (wait == Wait::InsideTheJob) p_.setup.Stan_Get_Setup(kCatchUpTimeoutMs);
  const bool keptItsCount =
      wait != Wait::ForTheMachine ||
      p_.wait.AwaitAnswerInStep(kCatchUpTimeoutMs, kOperationStopped) != CaughtUp::Reset;
  p_.commands.Stan_Power_Off();
  p_.out.SendByte(0, OutputBuffer::kTimeWait);
  p_.out.SendByte(0, OutputBuffer::kTimeWait);
  p_.out.Flush(OutputBuffer::kTimeWait);
  s.StatusLine += s.LinkCode != link_code::kOnline ? kFailed : kDone;
  return keptItsCount;
}

void OperationBracket::Stopped() {
  std::string& status = p_.state.StatusLine;
  if (status.ends_with(kDone)) status.resize(status.size() - kDone.size());
  if (!status.ends_with(kFailed)) status += kFailed;
}

}  // namespace lumark
