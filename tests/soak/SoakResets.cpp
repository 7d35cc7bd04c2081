// The fault soak's combinations that switch the machine off and on during an operation of a panel,
// and the one that applies a strike time in the job just before the cable is pulled.

#include <string>

#include "soak/SoakJobRun.h"

namespace lumark::soak {

namespace {

using C = testing::Combination;
using N = ControlName;

constexpr int kLongestIdleWaitMs = 10000;
// Long enough for what a brief operation sent to be held by the machine when it is switched off.
constexpr int kHoldMs = 60000;
// What the program may take, once the operation is over, to tell what it found.
constexpr int kNoticeMs = 2000;
// The words of the message that tells the operator the machine was switched off and on.
constexpr char kPositionLost[] = "потерял позицию каретки";

}  // namespace

bool SoakJob::RunOperationWithAReset() {
  const C c = plan_->combination;
  report_.combination = c;
  inCombination_ = true;
  run_.platform.ClearActions();
  run_.program().message.Hide();
  run_.platform.RunFor(300);  // the panels' buttons follow the end of the job at the next tick
  const std::size_t from = run_.Strikes();
  const bool brief = c == C::ResetInStageStep || c == C::ResetInPanelStrike;
  // A brief operation is over in a moment: the machine holds what it was sent until it is switched
  // off, so that the power cycle comes inside it.
  if (brief) run_.bus.Stall(index_, kHoldMs);
  AfterMs(brief ? Uniform(0, 300) : Uniform(300, 3000), [this] { ResetDuringTheOperation(); });
  operating_ = true;
  run_.platform.OnYield([this] {
    if (!operating_) return true;
    CountLinksLost();
    RunNextEvent();
    return false;
  });
  ClickTheOperation();
  // An operation over before the reset's moment meets it in the idle window.
  run_.platform.RunUntil([this] { return !nextEvent_; }, kLongestIdleWaitMs);
  operating_ = false;
  nextEvent_ = nullptr;
  run_.platform.RunFor(kNoticeMs);
  operationStrikes_.emplace_back(from, run_.Strikes());
  report_.operationStrikes += static_cast<int>(run_.Strikes() - from);
  // The strikes of the operation are its own; the job's in the new count are counted from here.
  if (resetCountFrom_ >= 0) {
    resetCountFrom_ = static_cast<int64_t>(run_.Strikes());
    unalignedFrom_ = resetCountFrom_;
  }
  inCombination_ = false;
  const bool told = ToldThePositionLost();
  ReadTheNoticeOfTheReset();
  return told;
}

void SoakJob::RunResetBeforeTheJob() {
  if (!RunOperationWithAReset()) return;
  if (SelectAgain()) AlignCarriage();
}

void SoakJob::ClickTheOperation() {
  Program& program = run_.program();
  const C c = plan_->combination;
  if (c == C::ResetInPanelStrike) {
    Note("the restore panel's \"Удар\"");
    program.Click(N::VisSovm, 1);
    program.Click(N::Mov, 8);
    return;
  }
  program.Click(N::VtestEn, 1);
  if (c == C::ResetInStageStep) {
    const int step = Uniform(0, 3);
    Note("motor stage step " + std::to_string(step));
    program.Click(N::TestMotors, step);
  } else {
    // After the reset, unless the operation has ended by itself.
    const int runMs = Uniform(3500, 6000);
    Note(std::string(c == C::ResetInLinkTest ? "\"Канал связи\"" : "\"Ген\"") + ", \"Отмена\" after " +
         std::to_string(runMs) + " ms");
    run_.platform.After(runMs, [this] {
      if (run_.Started()) run_.program().Click(N::Can);
    });
    program.Click(c == C::ResetInLinkTest ? N::Chanel : N::generator);
  }
  program.Click(N::VtestEn, 0);
}

void SoakJob::ResetDuringTheOperation() {
  PowerCycleMachine();
  resetCountFrom_ = static_cast<int64_t>(run_.Strikes());
  resetToTell_ = true;
}

bool SoakJob::ToldThePositionLost() {
  if (!run_.Started()) return false;
  const MessageWindowModel& m = run_.window().message;
  return m.visible && m.text.find(kPositionLost) != std::string::npos;
}

void SoakJob::ReadTheNoticeOfTheReset() {
  if (!resetToTell_ || !ToldThePositionLost()) return;
  resetToTell_ = false;
  Note("the program tells the position lost");
  if (run_.machine().DrivesOn()) Missed("the drives were on as the program told the position lost");
}

void SoakJob::Missed(std::string what) {
  Note("MISSED: " + what);
  report_.misses.push_back(std::move(what));
}

// The settings panel opened, "Удар бойка" set to another time, "Применить", the panel closed.
void SoakJob::ApplyTheStrikeTime() {
  Program& program = run_.program();
  Control& box = run_.window()(N::WYZ);
  std::string value = box.text;
  while (value == box.text)
    value = std::to_string(Uniform(1, 50));
  Note("\"Удар бойка\" " + box.text + " -> " + value + " ms, \"Применить\"");
  program.Click(N::DSvis, 1);
  box.text = value;
  program.Change(N::WYZ);
  program.Click(N::Appy);
  program.Click(N::DSvis, 0);
  appliedInSession_ = session_;
  injectedBeforeApply_ = report_.injected.size();
}

// The job of the session in which the strike time was applied and the cable pulled ended before
// its end, with no other fault to end it: the operator must be told why.
void SoakJob::JudgeAnEarlyEnd() {
  if (appliedInSession_ != session_ || report_.injected.size() != injectedBeforeApply_) return;
  const MessageWindowModel& m = run_.window().message;
  if (!m.visible || m.text.empty()) Missed("the job ended before its end without a word");
}

}  // namespace lumark::soak
