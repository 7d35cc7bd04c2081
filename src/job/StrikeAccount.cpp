#include "job/StrikeAccount.h"

#include <algorithm>
#include <iterator>

namespace lumark {

void StrikeAccount::Start(int32_t session) {
  account_.clear();
  ClearDoubt();
  requests_.clear();
  Doubt();
  foundAt_ = {};
  session_ = session;
}

StrikeAccount::Steps StrikeAccount::Sending(int32_t index, Line line) {
  Steps steps;
  account_.push_back({.index = index, .session = line.session, .inputErrors = line.inputErrors});
  if (account_.size() > kMostInFlight) {
    Made(account_.front(), steps);
    account_.pop_front();
  }
  return steps;
}

void StrikeAccount::Stamp(int32_t index, int64_t lastByte, int32_t session) {
  Sent* sent = Find(index);
  if (sent == nullptr) return;
  sent->lastByte = lastByte;
  sent->session = session;
}

void StrikeAccount::StampIfUnstamped(int32_t index, int64_t lastByte, int32_t session) {
  const Sent* sent = Find(index);
  if (sent != nullptr && sent->lastByte == 0) Stamp(index, lastByte, session);
}

bool StrikeAccount::Holds(int32_t index) const {
  return std::any_of(account_.begin(), account_.end(), [&](const Sent& e) { return e.index == index; });
}

StrikeAccount::Verdict StrikeAccount::Confirm(int32_t index, bool wasPending, Line line, bool online) {
  Verdict verdict;
  const Settled settled = SettleConfirmed(index, line, verdict.steps);
  verdict.stopForLostPosition = !Weigh(settled, index, wasPending, verdict.steps);
  // The machine has nothing more to do: switched off and on now, it would confirm the next strikes
  // in its new count without a misfit. A job that stops lets the machine go.
  if (account_.empty() && online && !verdict.stopForLostPosition) Doubt();
  return verdict;
}

StrikeAccount::Settled StrikeAccount::SettleConfirmed(int32_t index, Line line, Steps& steps) {
  const auto found =
      std::find_if(account_.begin(), account_.end(), [&](const Sent& e) { return e.index == index; });
  if (found == account_.end()) return {};
  if (found->session != line.session) {
    // Confirmed across a recovery: what was sent before it in the old session may have been lost.
    Made(*found, steps);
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
    if (settled.passedOver == 0) settled.lostOnTheLine = it->inputErrors != line.inputErrors;
    ++settled.passedOver;
  }
  // Strikes passed over that no line noise explains may be the machine's loss of its count.
  if (settled.passedOver > 0 && !settled.lostOnTheLine && misfits_ == 0) Doubt();
  if (found->lastByte != 0) ForgetRequestsBefore(found->lastByte);
  for (auto it = account_.begin(); it != end; ++it)
    if (struck(*it)) Made(*it, steps);
  account_.erase(std::remove_if(account_.begin(), end, struck), end);
  return settled;
}

bool StrikeAccount::Weigh(const Settled& settled, int32_t index, bool wasPending, Steps& steps) {
  if (!settled.onAccount) {
    // With nothing on account there is nothing the confirmation could fail to match.
    if (!account_.empty()) {
      if (misfits_ == 0) Doubt();
      ++misfits_;
    }
    // In a doubt a dot named that was not on account is recorded once the machine shows its number.
    if (!inDoubt_) {
      Record(index, steps);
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
  return misfits_ < kMisfitsToStop;
}

StrikeAccount::Verdict StrikeAccount::Answered(bool numberKept) {
  if (!requests_.empty()) requests_.pop_front();
  return NumberShown(numberKept);
}

StrikeAccount::Verdict StrikeAccount::NumberShown(bool numberKept) {
  Verdict verdict;
  if (numberKept) {
    TrustSuspects(verdict.steps);
  } else {
    verdict.stopForLostPosition = true;
  }
  return verdict;
}

void StrikeAccount::Doubt() {
  if (!inDoubt_) suspects_.clear();
  inDoubt_ = true;
  askWhoItIs_ = true;
}

void StrikeAccount::Found(int32_t session, int32_t machineX, int32_t machineY) {
  foundAt_ = {session, machineX, machineY};
}

StrikeAccount::Steps StrikeAccount::TakeBackLost(int32_t session, Grid grid, const WentOut& written) {
  Steps steps;
  if (session == session_) return steps;
  session_ = session;
  // Found again by the number it was given, the machine was not switched off meanwhile. A search
  // given up found nothing: where a device it asked stood tells nothing of the strikes.
  const bool found = foundAt_.session == session_;
  if (found) {
    TrustSuspects(steps);
  } else {
    TakeBackSuspects(steps);
  }
  // The machine works its commands off in order. Where its carriage stands (as it said when it was
  // found again) is the dot it had moved to when the link went: the strikes before that one were
  // made, their confirmations lost with the line. That dot itself may have been struck or not; it
  // is struck again rather than left out, and so is everything after it, which went with the
  // bridge chip's buffer or was still queued and discarded. Strikes of the new session went out
  // whole after the machine said where it stood, so they are no answer to where it had got to.
  const auto reached = std::find_if(account_.rbegin(), account_.rend(), [&](const Sent& e) {
    return found && e.session != session_ && At(e, grid, foundAt_.x, foundAt_.y);
  });
  const auto firstLost = reached == account_.rend() ? account_.begin() : std::prev(reached.base());
  std::deque<Sent> kept;
  for (auto it = account_.begin(); it != account_.end(); ++it) {
    if (it->session == session_) {
      kept.push_back(*it);
    } else if (it >= firstLost || !written(it->lastByte)) {
      TakeBack(it->index, steps);
    } else {
      Record(it->index, steps);  // made; its confirmation went with the line
    }
  }
  account_ = std::move(kept);
  // Found by its number then, the machine may have been switched off and on since, while a pause
  // held the job: it would confirm the next strikes in its new count as if nothing had happened, so
  // the first of them asks who it is.
  Doubt();
  return steps;
}

StrikeAccount::Steps StrikeAccount::TakeBackDiscarded(int32_t session, int64_t resyncFrom,
                                                      const WentOut& written) {
  Steps steps;
  const auto discarded = [&](const Sent& e) {
    return e.session == session && e.lastByte != 0 && e.lastByte <= resyncFrom && written(e.lastByte);
  };
  for (const Sent& sent : account_)
    if (discarded(sent)) TakeBack(sent.index, steps);
  account_.erase(std::remove_if(account_.begin(), account_.end(), discarded), account_.end());
  return steps;
}

StrikeAccount::Steps StrikeAccount::TakeBackAtStop(int32_t session, int64_t queued, const WentOut& written) {
  Steps steps;
  TakeBackSuspects(steps);
  const Steps discarded = TakeBackDiscarded(session, queued, written);
  steps.insert(steps.end(), discarded.begin(), discarded.end());
  return steps;
}

StrikeAccount::Steps StrikeAccount::Settle(int32_t session, Grid grid, const WentOut& written) {
  Steps steps = TakeBackLost(session, grid, written);
  const bool doubted = inDoubt_;
  if (doubted) TakeBackSuspects(steps);
  for (const Sent& sent : account_) {
    if (doubted || !written(sent.lastByte)) {
      TakeBack(sent.index, steps);
    } else {
      Record(sent.index, steps);
    }
  }
  account_.clear();
  return steps;
}

StrikeAccount::Steps StrikeAccount::LetGoUnanswered() {
  Steps steps;
  TakeBackSuspects(steps);
  for (const Sent& sent : account_)
    TakeBack(sent.index, steps);
  account_.clear();
  return steps;
}

void StrikeAccount::Made(const Sent& sent, Steps& steps) {
  if (inDoubt_) {
    suspects_.push_back(sent);
  } else {
    Record(sent.index, steps);
  }
}

void StrikeAccount::TrustSuspects(Steps& steps) {
  for (const Sent& suspect : suspects_)
    Record(suspect.index, steps);
  ClearDoubt();
}

void StrikeAccount::TakeBackSuspects(Steps& steps) {
  for (const Sent& suspect : suspects_)
    TakeBack(suspect.index, steps);
  ClearDoubt();
}

void StrikeAccount::ClearDoubt() {
  inDoubt_ = false;
  misfits_ = 0;
  suspects_.clear();
  askWhoItIs_ = false;
}

void StrikeAccount::ForgetRequestsBefore(int64_t lastByte) {
  bool lost = false;
  while (!requests_.empty() && requests_.front() < lastByte) {
    requests_.pop_front();
    lost = true;
  }
  // Its answer was lost on the line: a doubt left without one would gather suspects for the rest of
  // the job, so the machine is asked again.
  if (lost && inDoubt_) askWhoItIs_ = true;
}

StrikeAccount::Sent* StrikeAccount::Find(int32_t index) {
  const auto sent =
      std::find_if(account_.rbegin(), account_.rend(), [&](const Sent& e) { return e.index == index; });
  return sent == account_.rend() ? nullptr : &*sent;
}

bool StrikeAccount::At(const Sent& sent, Grid grid, int32_t machineX, int32_t machineY) {
  const int64_t x = sent.index % grid.width;
  const int64_t y = sent.index / grid.width;
  return 2 * x / grid.density == machineX && 2 * y / grid.density == machineY;
}

}  // namespace lumark
