#include "machine/MachineWait.h"

#include <algorithm>
#include <string>

#include "core/MainTick.h"
#include "core/MessageWindow.h"
#include "core/Platform.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"
#include "link/OutputBuffer.h"
#include "link/SetupExchange.h"
#include "link/UsbDriver.h"
#include "machine/Carriage.h"
#include "machine/LostCarriageCount.h"

namespace lumark {

namespace {

using N = ControlName;

// How long what is queued before the question may take to go out without progress.
constexpr int32_t kQueuedStallMs = 30000;
// A machine that has not answered is asked again after this long, then after twice as long, up to
// the longest gap; each question is seven bytes in its buffer while it works.
constexpr int32_t kFirstAskAgainMs = 1000;
constexpr int32_t kLongestAskAgainMs = 8000;

constexpr char kPositionLost[] = "Станок потерял позицию каретки (он был выключен или перезапущен).";
constexpr char kAlignAgain[] = " Выберите станок и совместите каретку.";

// While the program waits for the machine "Отмена" is offered and the other controls are greyed, as
// during a walk; what the wait changed is given back afterwards.
class CancelOffered {
 public:
  CancelOffered(State& state, Control& cancel)
      : state_(state), cancel_(cancel), uiWas_(state.UiEnabled), offered_(!cancel.enabled) {
    cancel_.enabled = true;
    state_.en(kFalse);
  }
  ~CancelOffered() {
    if (offered_) cancel_.enabled = false;
    state_.en(uiWas_);
  }
  CancelOffered(const CancelOffered&) = delete;
  CancelOffered& operator=(const CancelOffered&) = delete;

 private:
  State& state_;
  Control& cancel_;
  int16_t uiWas_;
  bool offered_;
};

}  // namespace

std::string PositionLostText(std::string_view stopped) {
  return std::string(kPositionLost) + "\r" + std::string(stopped) + kAlignAgain;
}

bool MachineWait::Cancelled() const {
  return !p_.window(N::Can).enabled;
}

CaughtUp MachineWait::AwaitAnswer(int32_t timeoutMs) {
  const CancelOffered offered(p_.state, p_.window(N::Can));
  return Await(timeoutMs);
}

CaughtUp MachineWait::AwaitAnswerInStep(int32_t timeoutMs, std::string_view stopped) {
  const CaughtUp outcome = AwaitAnswer(timeoutMs);
  if (outcome == CaughtUp::Reset) LetGoOfLostPosition(stopped);
  return outcome;
}

CaughtUp MachineWait::Await(int32_t timeoutMs) {
  State& s = p_.state;
  if (Cancelled()) return CaughtUp::Cancelled;
  const MainTick::IdleTrafficHold hold(p_.tick);
  const int32_t session = s.Link.Session();
  if (!p_.setup.AskWhoItIs(kQueuedStallMs)) return CaughtUp::LinkDown;
  const int32_t started = p_.platform.Tick();
  int32_t asked = started;
  int32_t askAgainMs = kFirstAskAgainMs;
  for (;;) {
    // Looked at first: a link recovery asks the machine who it is, and that answer is none of ours.
    if (s.Link.Session() != session)
      return s.LinkCode == link_code::kOnline ? CaughtUp::Reconnected : CaughtUp::LinkDown;
    if (s.LinkCode != link_code::kOnline) return CaughtUp::LinkDown;
    if (s.FirmwareCode != 0) return s.EchoNo == s.MachineNo ? CaughtUp::Answered : CaughtUp::Reset;
    if (Cancelled()) return CaughtUp::Cancelled;
    const int32_t now = p_.platform.Tick();
    if (ElapsedMs(now, started) > timeoutMs) return CaughtUp::TimedOut;
    if (ElapsedMs(now, asked) >= askAgainMs) {
      asked = now;
      askAgainMs = std::min(2 * askAgainMs, kLongestAskAgainMs);
      p_.setup.AskWhoItIs(kQueuedStallMs);
      continue;
    }
    p_.setup.TakeInAnswer();
    p_.platform.Yield();
  }
}

CaughtUp MachineWait::AwaitArrival(WalkPoint dot, int32_t timeoutMs, std::string_view stopped) {
  State& s = p_.state;
  const CancelOffered offered(s, p_.window(N::Can));
  const int32_t session = s.Link.Session();
  for (;;) {
    CaughtUp outcome = Await(timeoutMs);
    if (outcome == CaughtUp::LinkDown) {
      WaitOutRecovery();
      if (s.LinkCode == link_code::kOnline) outcome = CaughtUp::Reconnected;
    }
    if (outcome == CaughtUp::Reconnected) {
      // The recovery put the cursor where the machine said its carriage stands; it goes on to the
      // dot, cancelled or not, as a walk always comes back to its start.
      p_.carriage.MoveTo(dot.x, dot.y, Strike::No);
      continue;
    }
    const bool searchFailed = outcome == CaughtUp::LinkDown && s.Link.Session() != session;
    if (outcome == CaughtUp::Reset || searchFailed) LetGoOfLostPosition(stopped);
    return outcome;
  }
}

void MachineWait::WaitOutRecovery() {
  const State& s = p_.state;
  while (s.Link.Current() == LinkState::Lost && !Cancelled())
    p_.tick.Main();
}

void MachineWait::LetGoOfLostPosition(std::string_view stopped) {
  LetGoOfLostCount(p_.state, p_.usb, p_.out);
  p_.message.Msg(PositionLostText(stopped), kMainCaptionTitle, kOk, icon::kWarning);
}

}  // namespace lumark
