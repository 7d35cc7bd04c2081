// The process soak's combinations that switch the machine off and on during an operation of a panel,
// and the one that applies a strike time in the job just before the cable is pulled.

#include <optional>
#include <string>

#include "psoak/ProcessSoakRun.h"

namespace lumark::psoak {

namespace {

using C = testing::Combination;

constexpr int kOperationMs = 60000;  // the most an operation with its fault may take
// What the program may take, once the operation is over, to tell what it found.
constexpr int kNoticeMs = 2000;
// The words of the message that tells the operator the machine was switched off and on.
constexpr char kPositionLost[] = "потерял позицию каретки";

}  // namespace

bool ProcessSoakJob::RunOperationWithAReset() {
  const C c = plan_->combination;
  report_.combination = c;
  inCombination_ = true;
  Act("ok");
  Watch(300);  // the panels' buttons follow the end of the job at the next tick
  Tell("status");
  const std::optional<MachineStatus> before = StatusOf();
  if (!before) return false;
  const bool brief = c == C::ResetInStageStep || c == C::ResetInPanelStrike;
  // A brief operation is over in a moment: the machine holds what it was sent until it is switched
  // off, so that the power cycle comes inside it.
  if (brief) Tell("stall 0 600000");
  const std::string action = ResetOperationAction();
  Act(action);
  After(brief ? Uniform(100, 400) : Uniform(300, 3000), [this] { ResetDuringTheOperation(); });
  if (!brief) {
    // After the reset, unless the operation has ended by itself.
    After(Uniform(3500, 6000), [this] {
      if (seen().busy) Act("cancel");
    });
  }
  bool done = false;
  for (const auto until = In(kOperationMs); !(done && actions_.empty()) && Clock::now() < until;) {
    const std::optional<std::string> line = ReadLine(20);
    done = done || (line && *line == "done " + action);
    RunDueActions();
    if (lumark_.Ended()) break;
  }
  if (!done) {
    Broken("the operation with its reset did not end: " + action);
    return false;
  }
  Watch(kNoticeMs);
  Tell("status");
  const std::optional<MachineStatus> after = StatusOf();
  if (!after) return false;
  operationStrikes_.emplace_back(before->strikes, after->strikes);
  report_.operationStrikes += static_cast<int>(after->strikes - before->strikes);
  // The strikes of the operation are its own; the job's in the new count are counted from here.
  if (resetCountFrom_ >= 0) {
    resetCountFrom_ = after->strikes;
    unalignedFrom_ = after->strikes;
  }
  inCombination_ = false;
  const bool told = ToldThePositionLost();
  ReadTheNoticeOfTheReset();
  return told;
}

bool ProcessSoakJob::RunResetBeforeTheJob() {
  if (!RunOperationWithAReset()) return report_.broken.empty();
  Act("ok");
  if (seen().link == 0) {
    Act("unselect");
    if (!Expect("unselected ")) return false;
  }
  if (!Select()) return false;
  AlignCarriage();
  return true;
}

// The operation drawn, as the operator's action.
std::string ProcessSoakJob::ResetOperationAction() {
  switch (plan_->combination) {
    case C::ResetInLinkTest:
      return "test link";
    case C::ResetInStageStep:
      return "test stage " + std::to_string(Uniform(0, 3));
    case C::ResetInGenerator:
      return "test generator";
    default:
      return "restore strike";
  }
}

void ProcessSoakJob::ResetDuringTheOperation() {
  Note("the machine switched off and on in the operation");
  PowerCycleMachine(true);
  resetToTell_ = true;
}

bool ProcessSoakJob::ToldThePositionLost() const {
  return seen().message.find(kPositionLost) != std::string::npos;
}

void ProcessSoakJob::ReadTheNoticeOfTheReset() {
  if (!resetToTell_ || !ToldThePositionLost()) return;
  resetToTell_ = false;
  Note("the program tells the position lost");
  Tell("status");
  const std::optional<MachineStatus> status = StatusOf();
  if (status && status->drivesOn) Missed("the drives were on as the program told the position lost");
}

void ProcessSoakJob::Missed(std::string what) {
  Note("MISSED: " + what);
  report_.misses.push_back(std::move(what));
}

// "Удар бойка" set to another time and "Применить" pressed; the cable pulled soon after and plugged
// back a while later.
void ProcessSoakJob::ApplyTheStrikeTimeAndUnplug() {
  Act("apply strike " + std::to_string(Uniform(6, 50)));
  appliedInSession_ = report_.sessions;
  injectedBeforeApply_ = report_.injected.size();
  const int to = PlugPlace();
  const int away = Uniform(300, 4000);
  After(Uniform(0, 300), [this, to, away] {
    inCombination_ = false;
    Unplug();
    quietUntil_ = In(away + 2000);
    After(away, [this, to] { Plug(to); });
  });
}

// The job of the session in which the strike time was applied and the cable pulled ended before
// its end, with no other fault to end it: the operator must be told why.
void ProcessSoakJob::JudgeAnEarlyEnd() {
  if (appliedInSession_ != report_.sessions || report_.injected.size() != injectedBeforeApply_) return;
  if (Completed()) return;
  if (seen().message.empty()) Missed("the job ended before its end without a word");
}

}  // namespace lumark::psoak
