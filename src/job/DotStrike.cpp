#include "job/DotStrike.h"

#include "core/Caption.h"
#include "core/Controls.h"
#include "core/MainTick.h"
#include "core/MessageWindow.h"
#include "core/Platform.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/Truth.h"
#include "core/WindowModel.h"
#include "job/Autosave.h"
#include "job/Progress.h"
#include "link/OutputBuffer.h"
#include "link/SetupExchange.h"
#include "link/UsbDriver.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "machine/LostCarriageCount.h"
#include "picture/Sketch.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int32_t kPauseStepMs = 100;

}  // namespace

void DotStrike::AddPset(int32_t Xp, int32_t Yp, uint8_t Z) {
  if (!WaitUntilClear()) return;  // the dot stays pending
  TakeBackLostStrikes();
  State& s = p_.state;
  const int64_t index = Xp + static_cast<int64_t>(Yp) * s.W;
  if (Xp < 0 || Yp < 0 || Xp >= s.W || index >= static_cast<int64_t>(s.Pending.size()) ||
      index >= static_cast<int64_t>(s.Tones.size()))
    return;
  const auto dot = static_cast<int32_t>(index);

  s.StepMode = 1;
  s.Xcur = Xp;
  s.Ycur = Yp;
  underWay_ = {.index = dot, .strikesBefore = p_.commands.StrikesQueued()};
  Send(Xp, Yp, Z, dot);
  s.ProgressDone += 1;
  p_.progress.Refresh();
  // Taken back or settled inside the yields above: its mark is what they made it.
  if (underWay_.index != dot) return;
  underWay_ = {};
  MarkStruck(dot);
}

bool DotStrike::StrikeUnderWayQueued() const {
  return underWay_.index >= 0 && p_.commands.StrikesQueued() > underWay_.strikesBefore;
}

void DotStrike::SettleBeforeLettingGo(bool ask, int32_t timeoutMs) {
  StampStrikeUnderWay();
  // Not marked when AddPset goes on after the machine was let go: the account settles it.
  if (StrikeUnderWayQueued()) {
    MarkStruck(underWay_.index);
    underWay_ = {};
  }
  // A device a link search is asking who it is may be another machine: its answer settles nothing.
  if (ask && !p_.state.Link.Searching() && AskNumberAtTheEnd(timeoutMs)) {
    SettleAccount();
    return;
  }
  CarryOut(account_.LetGoUnanswered());
}

void DotStrike::Confirmed(int32_t index) {
  const State& s = p_.state;
  // A device a link search asks who it is may be another machine: what it struck is not the map's.
  if (s.Link.Searching()) return;
  const bool wasPending = s.Pending[static_cast<std::size_t>(index)] != 0;
  MarkStruck(index);
  if (s.JobState != 1) return;
  CarryOut(account_.Confirm(index, wasPending, LineNow(), Online()));
}

bool DotStrike::AskNumberAtTheEnd(int32_t timeoutMs) {
  // Its own request counts among those awaited; one lost keeps the next call's answer awaited.
  account_.AwaitAnswer(p_.out.Queued());
  while (account_.AwaitsAnswer()) {
    if (p_.setup.Stan_Get_Setup(timeoutMs) == 0) return false;
    if (p_.state.LinkCode != link_code::kOnline) return false;  // stopped by the answer
  }
  return true;
}

void DotStrike::CheckMachineNumber() {
  const State& s = p_.state;
  CarryOut(account_.NumberShown(s.EchoNo == s.MachineNo));
}

void DotStrike::Identified() {
  const State& s = p_.state;
  // A device a link search asks who it is may be another machine.
  if (s.JobState != 1 || s.Link.Searching()) return;
  CarryOut(account_.Answered(s.EchoNo == s.MachineNo));
}

void DotStrike::AskWhoItIsIfInDoubt() {
  if (!account_.WantsToAsk()) return;
  account_.Asking();
  // Queued, not written out: the job streams on while the machine works its way to the request.
  p_.setup.QueueStatusRequest();
  account_.AwaitAnswer(p_.out.Queued());
}

void DotStrike::StopForLostPosition(const std::string& told) {
  State& s = p_.state;
  if (s.LinkCode != link_code::kOnline) return;
  // The strike under way may be queued already: it went before the stop and is weighed with the
  // others.
  StampStrikeUnderWay();
  CarryOut(account_.TakeBackAtStop(Session(), p_.out.Queued(), Written()));
  p_.window(N::Can).enabled = false;
  // The strikes still queued are taken back when the job settles its account.
  LetGoOfLostCount(s, p_.usb, p_.out);
  p_.message.Msg(told, kMainCaptionTitle, kOk, icon::kWarning);
}

void DotStrike::CarryOut(const StrikeAccount::Steps& steps) {
  for (const StrikeAccount::Step& step : steps) {
    if (step.kind == StrikeAccount::Step::Kind::Record) {
      Record(step.index);
    } else {
      TakeBack(step.index);
    }
  }
}

void DotStrike::CarryOut(const StrikeAccount::Verdict& verdict) {
  CarryOut(verdict.steps);
  if (verdict.stopForLostPosition) StopForLostPosition();
}

void DotStrike::MarkStruck(int32_t index) {
  State& s = p_.state;
  const auto at = static_cast<std::size_t>(index);
  if (at >= s.Pending.size() || at >= s.Tones.size()) return;
  const int32_t x = index % s.W;
  const int32_t y = index / s.W;
  p_.window.sketch.Set(x / s.Qualy, y / s.Qualy, Rgb(0, 0, s.Tones[at]));
  s.Pending[at] = 0;
  s.MapChanged();
}

bool DotStrike::WaitUntilClear() {
  const State& s = p_.state;
  const Control& cancel = p_.window(N::Can);
  const Control& pause = p_.window(N::Pause, 0);
  for (;;) {
    // A link recovery runs inside the main tick; the job waits in it.
    while (s.Link.Current() == LinkState::Lost && cancel.enabled)
      p_.tick.Main();
    if (s.LinkCode != link_code::kOnline || !cancel.enabled) return false;
    if (pause.value == 0) return true;
    WaitOutThePause();
    // The link or the cancel button may have changed during the pause: both are looked at again
    // before anything is sent.
  }
}

void DotStrike::WaitOutThePause() {
  const State& s = p_.state;
  const Control& pause = p_.window(N::Pause, 0);
  const Control& cancel = p_.window(N::Can);
  std::string& caption = p_.window.form.caption;
  const bool inJob = s.JobState == 1;
  if (inJob) caption = ProgramCaption() + kPauseCaptionSuffix;
  const int32_t from = p_.platform.Tick();
  // "Отмена" ends a paused job as it ends a running one, without waiting for the pause to be let go.
  while (pause.value != 0 && cancel.enabled) {
    p_.platform.Sleep(kPauseStepMs);
    p_.tick.Main();
  }
  p_.progress.StoodStill(ElapsedMs(p_.platform.Tick(), from));
  if (!cancel.enabled) LetThePauseUp();
  if (inJob) caption = ProgramCaption() + kEngravingCaptionSuffix;
}

void DotStrike::LetThePauseUp() {
  p_.window(N::Pause, 0).value = 0;
  p_.window(N::Pause, 1).value = 0;
}

void DotStrike::Send(int32_t Xp, int32_t Yp, uint8_t Z, int32_t index) {
  AskWhoItIsIfInDoubt();
  // On account before it is queued: its confirmation may come in while the strike is written out.
  CarryOut(account_.Sending(index, LineNow()));
  p_.carriage.MoveTo(Xp, Yp, StrikeFor(Z));
  // Taken back inside a yield of the move: the machine threw the strike away.
  if (underWay_.index != index || !Online()) return;
  // Every byte of the move and the strike was queued. A link recovery inside the move's yield came
  // before them: they went out in the new session.
  account_.Stamp(index, p_.commands.LastStrikeByte(), Session());
}

void DotStrike::Record(int32_t index) {
  State& s = p_.state;
  const int32_t inRing = s.DoneCount - s.SavedCount;
  if (inRing >= 0 && inRing < static_cast<int32_t>(s.DoneRing.size())) {
    s.DoneRing[static_cast<std::size_t>(inRing)] = index;
    ++s.DoneCount;
    // Counted by the file at once, so that a kill costs no more than the strikes on their way.
    p_.autosave.WriteThrough();
  }
  if (s.DoneCount - s.SavedCount >= static_cast<int32_t>(s.DoneRing.size())) {
    p_.window.sketch.Refresh();
    p_.autosave.Save(Autosave::What::DoneBlock);
    s.SavedCount = s.DoneCount;
  }
}

void DotStrike::FoundAgain() {
  const State& s = p_.state;
  account_.Found(Session(), s.MachineX, s.MachineY);
}

int32_t DotStrike::Session() const {
  return p_.state.Link.Session();
}

StrikeAccount::Line DotStrike::LineNow() const {
  return {.session = Session(), .inputErrors = p_.state.LinkStats[2]};
}

StrikeAccount::Grid DotStrike::MapGrid() const {
  return {.width = p_.state.W, .density = p_.state.Qualy};
}

StrikeAccount::WentOut DotStrike::Written() const {
  return [&out = p_.out](int64_t number) { return out.Written(number); };
}

bool DotStrike::Online() const {
  return p_.state.LinkCode == link_code::kOnline;
}

void DotStrike::StartAccount() {
  account_.Start(Session());
  takenBack_ = 0;
}

void DotStrike::TakeBackLostStrikes() {
  CarryOut(account_.TakeBackLost(Session(), MapGrid(), Written()));
}

void DotStrike::StampStrikeUnderWay() {
  if (StrikeUnderWayQueued())
    account_.StampIfUnstamped(underWay_.index, p_.commands.LastStrikeByte(), Session());
}

void DotStrike::TakeBackDiscarded(int64_t resyncFrom) {
  // The strike under way may be queued already, its write-out yielding to this call: it went before
  // the resynchronisation and is weighed with the others.
  StampStrikeUnderWay();
  CarryOut(account_.TakeBackDiscarded(Session(), resyncFrom, Written()));
}

void DotStrike::SettleAccount() {
  CarryOut(account_.Settle(Session(), MapGrid(), Written()));
}

void DotStrike::TakeBack(int32_t index) {
  State& s = p_.state;
  // The dot AddPset is striking stays to strike: it is not recorded when its move returns.
  if (index == underWay_.index) underWay_ = {};
  const auto at = static_cast<std::size_t>(index);
  if (at >= s.Pending.size() || at >= s.Tones.size() || s.Tones[at] == 0) return;
  s.Pending[at] = 3;
  s.MapChanged();
  if (s.ProgressDone > 0) s.ProgressDone -= 1;
  ++takenBack_;
  const int32_t x = index % s.W;
  const int32_t y = index / s.W;
  if (s.Qualy == 1) {
    p_.window.sketch.Set(x, y, DotColour(s.Tones[at], true));
  } else {
    // The pixel stands for a block of Qualy x Qualy dots.
    const int32_t bx = x / s.Qualy * s.Qualy;
    const int32_t by = y / s.Qualy * s.Qualy;
    int32_t toneSum = 0;
    int32_t pendingSum = 0;
    for (int32_t dy = 0; dy < s.Qualy; ++dy) {
      for (int32_t dx = 0; dx < s.Qualy; ++dx) {
        if (bx + dx >= s.W || by + dy >= s.H) continue;
        const auto i = static_cast<std::size_t>(bx + dx + static_cast<int64_t>(by + dy) * s.W);
        toneSum += s.Tones[i];
        if (s.Pending[i] != 0) pendingSum += s.Tones[i];
      }
    }
    p_.window.sketch.Set(x / s.Qualy, y / s.Qualy, BlockColour(toneSum, pendingSum));
  }
}

}  // namespace lumark
