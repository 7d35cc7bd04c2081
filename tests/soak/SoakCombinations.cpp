// The combinations of the fault soak on virtual time: a second event inside the handling of a
// first one, each come at the yield where the program meets it.

#include <algorithm>
#include <memory>

#include "job/DotStrike.h"
#include "soak/SoakJobRun.h"

namespace lumark::soak {

namespace {

using C = testing::Combination;
using N = ControlName;

// Virtual milliseconds, the bound of each RunUntil below: for a booked event to come, for the
// cable to be back in, for the link to be up again.
constexpr int kLongestIdleWaitMs = 10000;

// Tells the two ways the shared endWith can end the program apart: those listed throw Killed, the
// others go through the window's close request.
bool Kills(C c) {
  return c == C::KillInSearch || c == C::KillInResync || c == C::KillInPause || c == C::KillInResetStop;
}

}  // namespace

// False sends Run() to carry out an operation before the first session. For a reset in an
// operation the answer rests on operationAfterCancel_, so Run() must have drawn that before it
// asks.
bool SoakJob::CombinationInTheJob() const {
  const C c = plan_->combination;
  if (testing::ResetsInAnOperation(c)) return operationAfterCancel_;
  return c != C::FaultInWalk && c != C::FaultInStartMove && c != C::FaultInMachineTest;
}

// Polled at each yield of a session. The booked event goes first, ahead of the combinationBegun_
// test, because the later events of a combination fall due after it has begun.
void SoakJob::BeginCombinationWhenDue() {
  if (!plan_) return;
  RunNextEvent();
  if (combinationBegun_ || !CombinationInTheJob()) return;
  // With atShare 0.4 and 1000 dots, nothing begins before the 400th strike.
  if (static_cast<double>(run_.Strikes()) < plan_->atShare * report_.dots) return;
  // The first event needs a job striking undisturbed: link up, cable in, processor working, and
  // the quiet time of an earlier single fault over. Otherwise the next yield tries again.
  if (state().JobState != 1 || state().LinkCode != link_code::kOnline || !plugged_ || failed_ ||
      NowMs() < quietUntilMs_)
    return;
  // Set before BeginCombination, which may leave by the exception of Kill(): the next session
  // would otherwise begin the combination again. inCombination_ holds back the single faults until
  // an event clears it.
  combinationBegun_ = true;
  inCombination_ = true;
  report_.combination = plan_->combination;
  Note("combination: " + std::string(NameOf(plan_->combination)));
  BeginCombination();
}

// Makes the first event at once and books the second with When or one of its kin, so that it comes
// at a later yield, from inside the program's handling of the first.
void SoakJob::BeginCombination() {
  const C c = plan_->combination;
  const int secondMs = plan_->secondAfterMs;
  // The flag is cleared first because Kill() throws and never returns; CloseTheWindow is therefore
  // reached only by the combinations that do not kill.
  const auto endWith = [this, c] {
    inCombination_ = false;
    if (Kills(c)) Kill();
    CloseTheWindow();
  };
  switch (c) {
    case C::KillInSearch:
    case C::CloseInSearch:
    case C::TermInSearch: {
      const int to = PlugIndex();
      // Plugged back once the program is gone.
      PullCable(to, secondMs + Uniform(300, 3000));
      // The cable's time away runs from the pull, this wait from the first yield that sees the
      // search. With secondMs 2000 the cable is away 2300 to 5000 ms, which leaves the search at
      // least 300 ms to begin.
      WhenSearchedFor(secondMs, endWith);
      break;
    }
    case C::KillInResync:
    case C::CloseInResync:
    case C::TermInResync: {
      run_.bus.Garble(index_);
      // Remembered so that requests from earlier in the job do not count: only a rise above this
      // number means the garbled data was answered by a new one.
      const int32_t requests = state().LinkStats[1];
      // The first yield after the request came is one of its answer's write-out.
      When([this, requests] { return state().LinkStats[1] > requests; }, endWith);
      break;
    }
    case C::KillInPause:
    case C::CloseInPause:
    case C::TermInPause:
      SetPause(1);
      AfterMs(secondMs, endWith);
      break;
    case C::KillInResetStop:
    case C::CloseInResetStop:
      // The operator cancels when the job has not stopped by itself.
      Inject(Fault::PowerCycle);
      // Two signs of the stop: the message of the lost position is up, or the job still runs while
      // its cancel button is already disabled.
      When(
          [this] {
            const WindowModel& w = run_.window();
            const bool stopMessage = w.message.visible && w.message.text == DotStrike::kPositionLost;
            return stopMessage || (state().JobState == 1 && !w(N::Can).enabled);
          },
          endWith);
      break;
    case C::PauseInSearch: {
      const int to = PlugIndex();
      PullCable(to, secondMs + Uniform(300, 2000));
      // inCombination_ stays set here: a single fault during the hold would spoil the count of
      // strikes made under the pause.
      WhenSearchedFor(secondMs, [this] {
        SetPause(1);
        HoldThePauseAfterTheLinkIsBack();
      });
      break;
    }
    case C::CancelDuringSearch: {
      const int to = PlugIndex();
      PullCable(to, secondMs + Uniform(300, 2000));
      WhenSearchedFor(secondMs, [this] {
        inCombination_ = false;
        Note("\"Отмена\"");
        run_.program().Click(N::Can);
      });
      break;
    }
    case C::FaultInResumedJob: {
      // Booked before the job is broken, since a kill leaves this function at once. Run() calls it
      // just before the next session's press.
      atNextSession_ = [this] { FaultInTheResumedJob(); };
      const int how = Uniform(0, 2);
      inCombination_ = false;
      if (how == 1) Kill();
      if (how == 2) CloseTheWindow();
      Note("\"Отмена\"");
      run_.program().Click(N::Can);
      break;
    }
    case C::StartAgainAfterCancel:
      // Nothing else comes before the press of "Старт".
      nextPress_ = 0;
      // Runs just before the second press of "Старт", so the refusal is in place when the question
      // comes. Until then inCombination_ keeps single faults away.
      atNextSession_ = [this] {
        inCombination_ = false;
        AnswerTheRestartQuestionNo();
      };
      Note("\"Отмена\", then \"Старт\" at once");
      run_.program().Click(N::Can);
      break;
    case C::ResetInLinkTest:
    case C::ResetInStageStep:
    case C::ResetInGenerator:
    case C::ResetInPanelStrike:
      // The operation comes once the job has ended (PrepareResume).
      operationDue_ = true;
      Note("\"Отмена\", then the operation");
      run_.program().Click(N::Can);
      break;
    case C::ApplyThenUnplug: {
      ApplyTheStrikeTime();
      const int to = PlugIndex();
      const int awayMs = Uniform(300, 4000);
      AfterMs(Uniform(0, 300), [this, to, awayMs] {
        inCombination_ = false;
        PullCable(to, awayMs);
      });
      break;
    }
    case C::FaultInWalk:
    case C::FaultInStartMove:
    case C::FaultInMachineTest:
      break;  // before the job
  }
}

// Each step books the next from inside its own deed, as there is room for one pending event only.
// With a hold of 5000 ms, strikes are counted from 2000 to 5000 ms after the link's return.
void SoakJob::HoldThePauseAfterTheLinkIsBack() {
  When([this] { return state().LinkCode == link_code::kOnline && !state().Link.Searching(); },
       [this] {
         const int64_t backMs = NowMs();
         const int holdMs = Uniform(4000, 6000);
         Note("the link is back, \"Пауза\" held for " + std::to_string(holdMs) + " ms");
         // What was under way when the link went (the dot whose move the recovery came in, written
         // out by the idle machine's keep-alive at the latest) has gone out by then.
         AfterMs(2000, [this, backMs, holdMs] {
           Note("strikes counted while \"Пауза\" holds");
           const std::size_t struck = run_.Strikes();
           const int64_t releaseMs = backMs + holdMs;
           When([this, releaseMs] { return NowMs() >= releaseMs; },
                [this, struck] {
                  const std::size_t made = run_.Strikes() - struck;
                  // Judged before the pause is let go, because strikes after the release are
                  // rightful. The button's state in the message tells a pause that was ignored
                  // from one that was lifted.
                  if (made > 0)
                    Broken("the pause pressed during the link search did not hold once the link was back: " +
                           std::to_string(made) + " strikes while \"Пауза\" was " +
                           (run_.window()(N::Pause, 0).value != 0 ? "down" : "up"));
                  inCombination_ = false;
                  SetPause(0);
                });
         });
       });
}

void SoakJob::FaultInTheResumedJob() {
  // With 1000 dots and 400 struck, the fault comes 5 to 300 strikes into the session. The inner
  // max keeps the range valid when fewer than 10 dots are left.
  const int after = Uniform(5, std::max(5, (report_.dots - static_cast<int>(run_.Strikes())) / 2));
  const int fault = Uniform(0, 3);
  inCombination_ = true;
  When(
      [this, after] {
        // strikesAtSession_ is read at each poll, not captured: this event is booked before
        // RunSession sets it for the new session.
        return run_.Strikes() >= strikesAtSession_ + static_cast<std::size_t>(after) &&
               state().JobState == 1 && state().LinkCode == link_code::kOnline && plugged_ && !failed_ &&
               NowMs() >= quietUntilMs_;
      },
      [this, fault] {
        inCombination_ = false;
        Note("the fault in the resumed job");
        if (fault == 0) {
          const int to = PlugIndex();
          PullCable(to, Uniform(300, 6000));
        }
        if (fault == 1) Inject(Fault::PowerCycle);
        if (fault == 2) Kill();
        if (fault == 3) CloseTheWindow();
      });
}

// The question a new job asks before it strikes the map afresh over dots already struck («На
// изображении уже выполнено N ударов. Начать гравировку заново?»), answered "Нет"; the next session
// presses "Продолжить". A press of "Старт" that asked nothing is a broken job.
void SoakJob::AnswerTheRestartQuestionNo() {
  const std::size_t askedBefore = run_.platform.questions.size();
  run_.platform.answerYes = false;
  // Checked one session later, when the press has returned. Run() empties atNextSession_ before
  // calling it, so a hook may book its successor. Yes is restored first, for the questions of the
  // rest of the job.
  atNextSession_ = [this, askedBefore] {
    run_.platform.answerYes = true;
    const auto& questions = run_.platform.questions;
    if (questions.size() > askedBefore && questions.back().text.find("уже выполнено") != std::string::npos)
      Note("asked whether to start again: \"" + questions.back().text + "\", answered \"Нет\"");
    else
      Broken("\"Старт\" over struck dots asked nothing");
  };
}

// No session runs yet, so this installs a yield handler of its own. The fault is booked before the
// operation starts, and the job's first session should find the picture loaded and the link up.
void SoakJob::RunOperationBeforeTheJob() {
  report_.combination = plan_->combination;
  inCombination_ = true;
  FaultOfAnOperation();
  operating_ = true;
  run_.platform.OnYield([this] {
    if (!operating_) return true;
    CountLinksLost();
    RunNextEvent();
    return false;
  });
  bool restart = false;
  try {
    RunOperation();
    // The operation was over before its fault's moment: the fault comes in the idle window.
    run_.platform.RunUntil([this] { return !nextEvent_; }, kLongestIdleWaitMs);
  } catch (const testing::ProgramEnded&) {
    restart = true;
  } catch (const Killed&) {
    restart = true;
  }
  operating_ = false;
  // An event that has not come by now is dropped, or the first session's yields would still run
  // it.
  nextEvent_ = nullptr;
  inCombination_ = false;
  // A program started afresh has no picture. Restart() has already waited for the cable and
  // selected the machine, so the waits below are skipped.
  if (restart) {
    Restart();
    if (report_.broken.empty()) LoadPicture();
    return;
  }
  if (!plugged_ && !run_.platform.RunUntil([this] { return plugged_; }, kLongestIdleWaitMs)) {
    Broken("the machine was never plugged back");
    return;
  }
  // The program finds the machine again by itself; the operator selects it when it does not.
  const bool back = run_.platform.RunUntil(
      [this] { return state().LinkCode == link_code::kOnline && !state().Link.Searching(); },
      kLongestIdleWaitMs);
  if (!back) SelectAgain();
}

void SoakJob::RunOperation() {
  Program& program = run_.program();
  WindowModel& w = run_.window();
  switch (plan_->combination) {
    case C::FaultInWalk: {
      const int walk = Uniform(0, 1);
      Note(walk == 0 ? "\"Обход перим.\"" : "\"Обход контур.\"");
      program.Click(N::Command6, walk);
      break;
    }
    case C::FaultInStartMove: {
      const int place = Uniform(0, 8);
      Note("\"Переместить\" to start point " + std::to_string(place));
      w(N::PhLog).value = 1;
      program.Click(N::PhLog);
      program.Click(N::Pos, place);
      w(N::PhLog).value = 0;
      program.Click(N::PhLog);
      break;
    }
    case C::FaultInMachineTest: {
      program.Click(N::VtestEn, 1);
      if (Coin()) {
        Note("the clock check");
        program.Click(N::GenTest);
      } else {
        const int runMs = Uniform(500, 3000);
        Note("the rectangle run, cancelled after " + std::to_string(runMs) + " ms");
        // Booked before the click that starts the run, since virtual time passes inside that
        // click. The fault may have ended the program by then, hence the Started() test.
        run_.platform.After(runMs, [this] {
          if (run_.Started()) run_.program().Click(N::Can);
        });
        program.Click(N::TestMotors, 4);
      }
      program.Click(N::VtestEn, 0);
      break;
    }
    default:
      break;
  }
}

// Everything random is drawn now, so the moment the fault comes does not shift the seed's later
// draws. A secondAfterMs of 2000 puts it at 666 ms.
void SoakJob::FaultOfAnOperation() {
  const int fault = Uniform(0, 2);
  const int to = PlugIndex();
  const int awayMs = Uniform(300, 3000);
  AfterMs(plan_->secondAfterMs / 3, [this, fault, to, awayMs] {
    Note("the fault of the operation");
    if (fault == 0) PullCable(to, awayMs);
    if (fault == 1) Kill();
    if (fault == 2) CloseTheWindow();
  });
}

// For a session that returned with an event still booked. The session's yield handler is still
// installed, so the same exceptions can arrive here as in RunSession. An event that never comes is
// noted, not failed.
SoakJob::Ended SoakJob::LetThePendingEventCome() {
  try {
    run_.platform.RunUntil([this] { return !nextEvent_; }, kLongestIdleWaitMs);
  } catch (const testing::ProgramEnded&) {
    return Ended::WindowClosed;
  } catch (const Killed&) {
    return Ended::Killed;
  } catch (const Hung&) {
    return Ended::Hung;
  }
  if (nextEvent_) Note("the combination's next event never came");
  nextEvent_ = nullptr;
  return Ended::Normally;
}

void SoakJob::RunNextEvent() {
  if (!nextEvent_ || !run_.Started()) return;
  // Taken out of its slot before the call: a deed may yield, and the handler would otherwise run
  // the same event again inside itself.
  std::function<bool()> event = std::move(nextEvent_);
  nextEvent_ = nullptr;
  // An event that came may have set the next one.
  if (!event() && !nextEvent_) nextEvent_ = std::move(event);
}

// Replaces whatever event is pending. The deed runs once, at the first yield that finds the
// condition true.
void SoakJob::When(std::function<bool()> ready, std::function<void()> deed) {
  nextEvent_ = [ready = std::move(ready), deed = std::move(deed)] {
    if (!ready()) return false;
    deed();
    return true;
  };
}

void SoakJob::WhenSearchedFor(int ms, std::function<void()> deed) {
  // Shared, because the start must outlive each poll and stay common to copies of the closure. It
  // is set once: a search first seen at 10000 ms with ms 2000 is due from 12000 ms on, even if it
  // broke off in between.
  auto since = std::make_shared<int64_t>(-1);
  When(
      [this, since, ms] {
        if (!Searching()) return false;
        if (*since < 0) *since = NowMs();
        return NowMs() - *since >= ms;
      },
      std::move(deed));
}

void SoakJob::AfterMs(int ms, std::function<void()> deed) {
  const int64_t atMs = NowMs() + ms;
  When([this, atMs] { return NowMs() >= atMs; }, std::move(deed));
}

bool SoakJob::Searching() {
  return run_.Started() && state().Link.Searching();
}

// The exception unwinds the program's own calls up to whichever of the three catches for Killed is
// active. The program object is only torn down later, by run_.Kill() in PrepareResume or Restart.
void SoakJob::Kill() {
  ++report_.kills;
  Note("killed, " + std::to_string(run_.program().out.OutCount()) + " bytes left in its output queue");
  throw Killed{};
}

// A signal that ends the program makes the same close request as the window's button.
void SoakJob::CloseTheWindow() {
  Note(plan_ && testing::EndsWithASignal(plan_->combination) ? "SIGTERM: the window's close"
                                                             : "window closed");
  run_.program().lifecycle.Form_QueryUnload(0, 0);
}

// The plan is drawn from the job's own seed, so the seed alone is enough to repeat a job of the
// mix.
JobReport RunJobOfTheMix(uint32_t seed) {
  const std::optional<testing::Combination> combination = testing::CombinationOf(seed);
  if (!combination) return RunSoakJob(seed);
  return RunCombinedJob(seed, testing::DrawCombinedPlan(seed, *combination));
}

}  // namespace lumark::soak
