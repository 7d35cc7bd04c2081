#include "job/DotStrike.h"

#include <algorithm>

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
#include "picture/Sketch.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int32_t kPauseStepMs = 100;
// The status request: the machine answers with its identity once it has worked off what came before.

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
  // Whatever the machine did with the strikes it has not confirmed is not known.
  TakeBackSuspects();
  for (const Sent& sent : account_)
    TakeBack(sent);
  account_.clear();
}

void DotStrike::Confirmed(int32_t index) {
  const State& s = p_.state;
  // A device a link search asks who it is may be another machine: what it struck is not the map's.
  if (s.Link.Searching()) return;
  const bool wasPending = s.Pending[static_cast<std::size_t>(index)] != 0;
  MarkStruck(index);
  if (s.JobState != 1) return;
  const Settled settled = SettleConfirmed(index);
  Weigh(settled, index, wasPending);
  // The machine has nothing more to do: switched off and on now, it would confirm the next strikes
  // in its new count without a misfit.
  if (account_.empty() && s.LinkCode == link_code::kOnline) BeginDoubt();
}

void DotStrike::Weigh(const Settled& settled, int32_t index, bool wasPending) {
  if (!settled.onAccount) {
    // With nothing on account there is nothing the confirmation could fail to match.
    if (!account_.empty()) {
      if (misfits_ == 0) BeginDoubt();
      ++misfits_;
    }
    // In a doubt a dot named that was not on account is recorded once the machine shows its number.
    if (!inDoubt_) {
      Record(index);
    } else if (wasPending) {
      suspects_.push_back({.index = index});
    }
  } else if (settled.passedOver > 0 && !settled.lostOnTheLine) {
    misfits_ += settled.passedOver;
  } else {
    // A strike confirmed in order. The doubt stays: a machine that lost only the strike under way
    // confirms the next ones in its new count as if nothing had happened; its number tells.
    misfits_ = 0;
  }
  if (misfits_ >= kMisfitsToStop) StopForLostPosition();
}

bool DotStrike::AskNumberAtTheEnd(int32_t timeoutMs) {
  // Its own request counts among those awaited; one lost keeps the next call's answer awaited.
  requests_.push_back(p_.out.Queued());
  while (!requests_.empty()) {
    if (p_.setup.Stan_Get_Setup(timeoutMs) == 0) return false;
    if (p_.state.LinkCode != link_code::kOnline) return false;  // stopped by the answer
  }
  return true;
}

void DotStrike::CheckMachineNumber() {
  const State& s = p_.state;
  if (s.EchoNo != s.MachineNo) {
    StopForLostPosition();
    return;
  }
  TrustSuspects();
}

void DotStrike::Identified() {
  const State& s = p_.state;
  // A device a link search asks who it is may be another machine.
  if (s.JobState != 1 || s.Link.Searching()) return;
  if (!requests_.empty()) requests_.pop_front();
  CheckMachineNumber();
}

void DotStrike::BeginDoubt() {
  if (!inDoubt_) suspects_.clear();
  inDoubt_ = true;
  askWhoItIs_ = true;
}

void DotStrike::TrustSuspects() {
  for (const Sent& suspect : suspects_)
    Record(suspect.index);
  ClearDoubt();
}

void DotStrike::TakeBackSuspects() {
  for (const Sent& suspect : suspects_)
    TakeBack(suspect);
  ClearDoubt();
}

void DotStrike::ClearDoubt() {
  inDoubt_ = false;
  misfits_ = 0;
  suspects_.clear();
  askWhoItIs_ = false;
}

void DotStrike::AskWhoItIsIfInDoubt() {
  if (!askWhoItIs_ || !inDoubt_) return;
  askWhoItIs_ = false;
  // Queued, not written out: the job streams on while the machine works its way to the request.
  p_.setup.QueueStatusRequest();
  requests_.push_back(p_.out.Queued());
}

void DotStrike::ForgetRequestsBefore(int64_t lastByte) {
  bool lost = false;
  while (!requests_.empty() && requests_.front() < lastByte) {
    requests_.pop_front();
    lost = true;
  }
  // Its answer was lost on the line: a doubt left without one would gather suspects for the rest of
  // the job, so the machine is asked again.
  if (lost && inDoubt_) askWhoItIs_ = true;
}

void DotStrike::StopForLostPosition() {
  State& s = p_.state;
  if (s.LinkCode != link_code::kOnline) return;
  p_.usb.FT_Purge(s.DevHandle, kPurgeTransmit);
  TakeBackSuspects();
  TakeBackDiscarded(p_.out.Queued());
  p_.window(N::Can).enabled = false;
  p_.usb.FT_Close(s.DevHandle);
  p_.out.Discard();  // the strikes still queued are taken back when the job settles its account
  s.Link.Closed();
  s.LinkCode = link_code::kNoMachine;
  p_.message.Msg(kPositionLost, kMainCaptionTitle, kOk, icon::kWarning);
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
  std::string& caption = p_.window.form.caption;
  const bool inJob = s.JobState == 1;
  if (inJob) caption = ProgramCaption() + kPauseCaptionSuffix;
  const int32_t from = p_.platform.Tick();
  while (pause.value != 0) {
    p_.platform.Sleep(kPauseStepMs);
    p_.tick.Main();
  }
  p_.progress.StoodStill(ElapsedMs(p_.platform.Tick(), from));
  if (inJob) caption = ProgramCaption() + kEngravingCaptionSuffix;
}

void DotStrike::Send(int32_t Xp, int32_t Yp, uint8_t Z, int32_t index) {
  AskWhoItIsIfInDoubt();
  // On account before it is queued: its confirmation may come in while the strike is written out.
  account_.push_back({.index = index, .session = Session(), .inputErrors = p_.state.LinkStats[2]});
  if (account_.size() > kMostInFlight) {
    Made(account_.front());
    account_.pop_front();
  }
  p_.carriage.MoveTo(Xp, Yp, StrikeFor(Z));
  // Taken back inside a yield of the move: the machine threw the strike away.
  if (underWay_.index != index) return;
  Sent* sent = Find(index);
  if (sent == nullptr || p_.state.LinkCode != link_code::kOnline) return;
  // Every byte of the move and the strike was queued. A link recovery inside the move's yield came
  // before them: they went out in the new session.
  StampQueuedStrike(*sent);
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

void DotStrike::Made(const Sent& sent) {
  if (inDoubt_) {
    suspects_.push_back(sent);
  } else {
    Record(sent.index);
  }
}

void DotStrike::FoundAgain() {
  const State& s = p_.state;
  foundAt_ = {Session(), s.MachineX, s.MachineY};
}

int32_t DotStrike::Session() const {
  return p_.state.Link.Session();
}

void DotStrike::StartAccount() {
  account_.clear();
  ClearDoubt();
  requests_.clear();
  // Nothing is on account: the machine may have been switched off and on since it last showed its
  // number, and the first strike asks.
  BeginDoubt();
  foundAt_ = {};
  session_ = Session();
  takenBack_ = 0;
}

DotStrike::Settled DotStrike::SettleConfirmed(int32_t index) {
  const auto found =
      std::find_if(account_.begin(), account_.end(), [&](const Sent& e) { return e.index == index; });
  if (found == account_.end()) return {};
  if (found->session != Session()) {
    // Confirmed across a recovery: what was sent before it in the old session may have been lost.
    Made(*found);
    account_.erase(found);
    return {.onAccount = true};
  }
  // The machine works its strikes off in order: those sent before this one in the same session were
  // struck too, and their confirmations were lost on the line, or the machine never had them.
  const int32_t session = found->session;
  const auto struck = [&](const Sent& e) { return e.session == session; };
  const auto end = std::next(found);
  Settled settled{.onAccount = true};
  for (auto it = account_.begin(); it != found; ++it) {
    if (!struck(*it)) continue;
    if (settled.passedOver == 0) settled.lostOnTheLine = it->inputErrors != p_.state.LinkStats[2];
    ++settled.passedOver;
  }
  // Strikes passed over that no line noise explains may be the machine's loss of its count.
  if (settled.passedOver > 0 && !settled.lostOnTheLine && misfits_ == 0) BeginDoubt();
  if (found->lastByte != 0) ForgetRequestsBefore(found->lastByte);
  for (auto it = account_.begin(); it != end; ++it)
    if (struck(*it)) Made(*it);
  account_.erase(std::remove_if(account_.begin(), end, struck), end);
  return settled;
}

DotStrike::Sent* DotStrike::Find(int32_t index) {
  const auto sent =
      std::find_if(account_.rbegin(), account_.rend(), [&](const Sent& e) { return e.index == index; });
  return sent == account_.rend() ? nullptr : &*sent;
}

bool DotStrike::Written(const Sent& sent) const {
  return p_.out.Written(sent.lastByte);
}

bool DotStrike::At(const Sent& sent, int32_t machineX, int32_t machineY) const {
  const State& s = p_.state;
  const int64_t x = sent.index % s.W;
  const int64_t y = sent.index / s.W;
  return 2 * x / s.Qualy == machineX && 2 * y / s.Qualy == machineY;
}

void DotStrike::TakeBackLostStrikes() {
  if (Session() == session_) return;
  session_ = Session();
  // Found again by the number it was given, the machine was not switched off meanwhile. A search
  // given up found nothing: where a device it asked stood tells nothing of the strikes.
  const bool found = foundAt_.session == session_;
  if (found) {
    TrustSuspects();
  } else {
    TakeBackSuspects();
  }
  // The machine works its commands off in order. Where its carriage stands (as it said when it was
  // found again) is the dot it had moved to when the link went: the strikes before that one were
  // made, their confirmations lost with the line. That dot itself may have been struck or not; it
  // is struck again rather than left out, and so is everything after it, which went with the
  // bridge chip's buffer or was still queued and discarded. Strikes of the new session went out
  // whole after the machine said where it stood, so they are no answer to where it had got to.
  const auto reached = std::find_if(account_.rbegin(), account_.rend(), [&](const Sent& e) {
    return found && e.session != session_ && At(e, foundAt_.x, foundAt_.y);
  });
  const auto firstLost = reached == account_.rend() ? account_.begin() : std::prev(reached.base());
  std::deque<Sent> kept;
  for (auto it = account_.begin(); it != account_.end(); ++it) {
    if (it->session == session_) {
      kept.push_back(*it);
    } else if (it >= firstLost || !Written(*it)) {
      TakeBack(*it);
    } else {
      Record(it->index);  // made; its confirmation went with the line
    }
  }
  account_ = std::move(kept);
  // Found by its number then, the machine may have been switched off and on since, while a pause
  // held the job: it would confirm the next strikes in its new count as if nothing had happened, so
  // the first of them asks who it is.
  BeginDoubt();
}

void DotStrike::StampQueuedStrike(Sent& sent) const {
  sent.lastByte = p_.commands.LastStrikeByte();
  sent.session = Session();
}

void DotStrike::StampStrikeUnderWay() {
  Sent* underWay = StrikeUnderWayQueued() ? Find(underWay_.index) : nullptr;
  if (underWay != nullptr && underWay->lastByte == 0) StampQueuedStrike(*underWay);
}

void DotStrike::TakeBackDiscarded(int64_t resyncFrom) {
  // The strike under way may be queued already, its write-out yielding to this call: it went before
  // the resynchronisation and is weighed with the others.
  StampStrikeUnderWay();
  const int32_t session = Session();
  const auto discarded = [&](const Sent& e) {
    return e.session == session && e.lastByte != 0 && e.lastByte <= resyncFrom && Written(e);
  };
  for (const Sent& sent : account_)
    if (discarded(sent)) TakeBack(sent);
  account_.erase(std::remove_if(account_.begin(), account_.end(), discarded), account_.end());
}

void DotStrike::SettleAccount() {
  TakeBackLostStrikes();
  // A machine that has not shown its number since the doubt began may have struck elsewhere.
  const bool doubted = inDoubt_;
  if (doubted) TakeBackSuspects();
  for (const Sent& sent : account_) {
    if (doubted || !Written(sent)) {
      TakeBack(sent);
    } else {
      Record(sent.index);
    }
  }
  account_.clear();
}

void DotStrike::TakeBack(const Sent& sent) {
  State& s = p_.state;
  // The dot AddPset is striking stays to strike: it is not recorded when its move returns.
  if (sent.index == underWay_.index) underWay_ = {};
  const auto at = static_cast<std::size_t>(sent.index);
  if (at >= s.Pending.size() || at >= s.Tones.size() || s.Tones[at] == 0) return;
  s.Pending[at] = 3;
  s.MapChanged();
  if (s.ProgressDone > 0) s.ProgressDone -= 1;
  ++takenBack_;
  const int32_t x = sent.index % s.W;
  const int32_t y = sent.index / s.W;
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
