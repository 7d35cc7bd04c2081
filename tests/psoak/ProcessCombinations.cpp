// The combinations of the process soak: a second event inside the handling of a first one, done to
// the real processes in real time.

#include <array>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "psoak/ProcessSoakRun.h"

namespace lumark::psoak {

namespace {

using C = testing::Combination;

constexpr int kPatienceMs = 15000;  // for a process to answer an action
// After a link is back, what was under way when it went (the dot whose move the recovery came in,
// written out by the idle machine's keep-alive at the latest) has gone out within this time, on a
// loaded computer too.
constexpr int kSettleMs = 2000;

bool Kills(C c) {
  return c == C::KillInSearch || c == C::KillInResync || c == C::KillInPause || c == C::KillInResetStop;
}

}  // namespace

bool ProcessSoakJob::CombinationInTheJob() const {
  const C c = plan_->combination;
  if (testing::ResetsInAnOperation(c)) return operationAfterCancel_;
  return c != C::FaultInWalk && c != C::FaultInStartMove && c != C::FaultInMachineTest;
}

void ProcessSoakJob::BeginCombinationWhenDue() {
  if (!plan_ || combinationBegun_ || !CombinationInTheJob() || lumark_.Ended() || closing_) return;
  if (seen().done < plan_->atShare * report_.dots) return;
  if (seen().job != 1 || seen().link != 0 || !plugged_ || failed_ || Clock::now() < quietUntil_) return;
  combinationBegun_ = true;
  inCombination_ = true;
  report_.combination = plan_->combination;
  Note("combination: " + std::string(NameOf(plan_->combination)) + " at dot " + std::to_string(seen().done));
  BeginCombination();
}

void ProcessSoakJob::BeginCombination() {
  const C c = plan_->combination;
  const int secondMs = plan_->secondAfterMs;
  const auto endWith = [this, c] {
    inCombination_ = false;
    if (Kills(c)) {
      Kill();
    } else if (testing::EndsWithASignal(c)) {
      Terminate();
    } else {
      CloseTheWindow();
    }
  };
  const std::string deed = Kills(c) ? "kill" : testing::EndsWithASignal(c) ? "term" : "close";
  switch (c) {
    case C::KillInSearch:
    case C::CloseInSearch:
    case C::TermInSearch:
      InTheSearch(secondMs, endWith, Uniform(300, 3000));
      break;
    case C::KillInResync:
    case C::CloseInResync:
    case C::TermInResync:
      inCombination_ = false;
      Arm("resync", deed);
      Tell("garble 0");
      break;
    case C::KillInPause:
    case C::CloseInPause:
    case C::TermInPause:
      Act("pause 1");
      After(secondMs, endWith);
      break;
    case C::KillInResetStop:
    case C::CloseInResetStop:
      inCombination_ = false;
      Arm("stop", deed);
      // The operator cancels when the job has not stopped by itself.
      Inject(Fault::PowerCycle);
      break;
    case C::PauseInSearch:
      InTheSearch(
          secondMs,
          [this] {
            Act("pause 1");
            HoldThePauseAfterTheLinkIsBack();
          },
          Uniform(300, 2000));
      break;
    case C::CancelDuringSearch:
      InTheSearch(
          secondMs,
          [this] {
            inCombination_ = false;
            Act("cancel");
          },
          Uniform(300, 2000));
      break;
    case C::FaultInResumedJob: {
      atNextSession_ = [this] { FaultInTheResumedJob(); };
      const int how = Uniform(0, 2);
      inCombination_ = false;
      if (how == 0) Act("cancel");
      if (how == 1) Kill();
      if (how == 2) CloseTheWindow();
      break;
    }
    case C::StartAgainAfterCancel:
      // Nothing else comes before the press of "Старт"; "Нет", should the program ask whether to
      // start the job again.
      nextPress_ = "start";
      atNextSession_ = [this] {
        inCombination_ = false;
        Act("answer Нет");
      };
      Act("cancel");
      break;
    case C::ResetInLinkTest:
    case C::ResetInStageStep:
    case C::ResetInGenerator:
    case C::ResetInPanelStrike:
      // The operation comes once the job has ended (PrepareResume).
      operationDue_ = true;
      Note("\"Отмена\", then the operation");
      Act("cancel");
      break;
    case C::ApplyThenUnplug:
      ApplyTheStrikeTimeAndUnplug();
      break;
    case C::FaultInWalk:
    case C::FaultInStartMove:
    case C::FaultInMachineTest:
      break;  // before the job
  }
}

void ProcessSoakJob::InTheSearch(int ms, std::function<void()> deed, int plugAfterMs) {
  Unplug();
  quietUntil_ = In(600000);  // until the cable is back
  const auto unplugged = Clock::now();
  const int to = PlugPlace();
  auto since = std::make_shared<std::optional<Clock::time_point>>();
  Every(20, [this, unplugged, to, since, ms, deed = std::move(deed), plugAfterMs] {
    if (seen().recovering && !*since) *since = Clock::now();
    const bool due = *since && MsSince(**since) >= ms;
    // A job that was not searching (it ended meanwhile) gets its cable back all the same.
    if (!due && MsSince(unplugged) < 8000 + ms) return false;
    if (due) deed();
    After(plugAfterMs, [this, to] {
      Plug(to);
      quietUntil_ = In(1000);
    });
    return true;
  });
}

// The machine's strikes are counted a while after the link is back and again as the operator lets
// the pause go: none may come between.
void ProcessSoakJob::HoldThePauseAfterTheLinkIsBack() {
  Every(20, [this] {
    if (seen().recovering || seen().link != 0) return false;
    const int holdMs = Uniform(4000, 6000);
    Note("the link is back, \"Пауза\" held for " + std::to_string(holdMs) + " ms");
    After(kSettleMs, [this, holdMs] {
      Tell("status");
      const std::optional<MachineStatus> before = StatusOf();
      After(holdMs - kSettleMs, [this, before] {
        Tell("status");
        const std::optional<MachineStatus> after = StatusOf();
        if (before && after && after->strikes > before->strikes)
          Broken("the pause pressed during the link search did not hold once the link was back: " +
                 std::to_string(after->strikes - before->strikes) + " strikes while \"Пауза\" was " +
                 (seen().paused ? "down" : "up"));
        inCombination_ = false;
        Act("pause 0");
      });
    });
    return true;
  });
}

void ProcessSoakJob::FaultInTheResumedJob() {
  const int after = Uniform(5, std::max(5, report_.dots / 4));
  const int fault = Uniform(0, 3);
  inCombination_ = true;
  Every(20, [this, after, fault] {
    if (seen().done < after || seen().job != 1 || seen().link != 0 || !plugged_ || failed_ ||
        Clock::now() < quietUntil_ || lumark_.Ended() || closing_)
      return false;
    inCombination_ = false;
    Note("the fault in the resumed job");
    if (fault == 0) {
      Unplug();
      const int to = PlugPlace();
      const int away = Uniform(300, 4000);
      quietUntil_ = In(away + 2000);
      After(away, [this, to] { Plug(to); });
    }
    if (fault == 1) Inject(Fault::PowerCycle);
    if (fault == 2) Kill();
    if (fault == 3) CloseTheWindow();
    return true;
  });
}

bool ProcessSoakJob::RunOperationBeforeTheJob() {
  if (testing::ResetsInAnOperation(plan_->combination)) return RunResetBeforeTheJob();
  report_.combination = plan_->combination;
  const std::string action = OperationAction();
  const int fault = Uniform(0, 2);
  const int to = PlugPlace();
  const int awayMs = Uniform(300, 3000);
  // A walk takes a fraction of a second at the simulator's speed: the fault comes soon after the
  // operation is seen under way, or right after it when it was over before.
  const int delayMs = plan_->secondAfterMs / 10;
  inCombination_ = true;
  Act(action);
  std::optional<Clock::time_point> faultAt;
  bool done = false, faulted = false, over = false;
  for (const auto until = In(60000); !over && Clock::now() < until;) {
    const std::optional<std::string> line = ReadLine(20);
    done = done || (line && *line == "done " + action);
    if (!faultAt && (seen().busy || done)) faultAt = In(delayMs);
    if (!faulted && faultAt && Clock::now() >= *faultAt) {
      faulted = true;
      FaultOfAnOperation(fault, to, awayMs);
    }
    // A closed window takes a moment to end the program.
    over = lumark_.Ended() || (done && faulted && actions_.empty() && !closing_);
    RunDueActions();
  }
  inCombination_ = false;
  if (!over) {
    Broken("the operation before the job did not end: " + action);
    return false;
  }
  if (lumark_.Ended()) {
    HowItEnded();
    otherFilesAllowed_ = true;
    if (!StartOperator()) return false;
    for (const auto until = In(20000); !plugged_ && Clock::now() < until;)
      Watch(50);
    Act("ok");
    return LoadPictureAndSelect();
  }
  // The program finds the machine again by itself; the operator selects it when it does not. The
  // controls follow the operation's end at the next tick.
  for (const auto until = In(15000); (seen().link != 0 || seen().recovering) && Clock::now() < until;)
    Watch(50);
  Watch(300);
  Act("ok");
  if (seen().link != 0) return Select();
  return true;
}

// The operation drawn, as the operator's action; the rectangle run is cancelled after a while.
std::string ProcessSoakJob::OperationAction() {
  switch (plan_->combination) {
    case C::FaultInWalk:
      return Coin() ? "walk 1" : "walk 0";
    case C::FaultInStartMove:
      return "move " + std::to_string(Uniform(0, 8));
    default:
      if (Coin()) return "test clock";
      After(Uniform(500, 3000), [this] { Act("cancel"); });
      return "test rectangle";
  }
}

// The cable pulled (and plugged back after `awayMs`), the program killed, or its window closed.
void ProcessSoakJob::FaultOfAnOperation(int fault, int to, int awayMs) {
  Note("the fault of the operation");
  if (fault == 0) {
    Unplug();
    After(awayMs, [this, to] { Plug(to); });
  }
  if (fault == 1) Kill();
  if (fault == 2) CloseTheWindow();
}

void ProcessSoakJob::Arm(const std::string& moment, const std::string& deed) {
  armed_ = deed;
  Act("at " + moment + " " + deed);
  lumark_.Expect("armed ", kPatienceMs);
}

void ProcessSoakJob::Kill() {
  Note("kill -9");
  killing_ = true;
  lumark_.Stop();
}

// The window's close button, or as often a signal (a shutdown, a logout, Ctrl+C), which makes the
// same close request.
void ProcessSoakJob::CloseTheWindow() {
  closing_ = true;
  if (Coin()) {
    Act("close");
    return;
  }
  constexpr std::array<std::pair<int, const char*>, 3> kEndingSignals{
      {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}}};
  const auto [number, name] = kEndingSignals[static_cast<std::size_t>(Uniform(0, 2))];
  Note(std::string(name) + " to the program");
  lumark_.Signal(number);
}

void ProcessSoakJob::Terminate() {
  closing_ = true;
  Note("SIGTERM to the program");
  lumark_.Signal(SIGTERM);
}

}  // namespace lumark::psoak
