#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace lumark {

// The account of a job's strikes sent that the machine has not confirmed, and the decisions over it.
// It only keeps count: it is told what was sent, confirmed and answered, in plain numbers (dot
// index, link session, stream numbers, input errors, where the carriage stands), and answers with
// what to do: the dots whose strikes are known made (to record), those to strike again (to take
// back), whether to ask the machine who it is, whether to stop for a lost position.
//
// Every strike sent stays on account until the machine confirms it. The machine works its strikes
// off in order, so a confirmation also shows made the strikes sent before it in the same link
// session. When the link has been re-established, the strikes from before it that the machine
// cannot have made are taken back. A machine switched off and on under the job loses its bridge
// chip's strikes the same way and counts its carriage afresh; the confirmations show it (they stop
// fitting), or its number does. One switched off and on while it had nothing to do (its bridge chip
// held no strike) confirms in its new count as if nothing had happened: so whenever it has
// confirmed everything sent, it is asked who it is with the next strike. While it is in doubt, what
// it confirms is kept aside as suspect and recorded only once it has shown its number; the job
// stops for the operator to align the carriage when it has lost it, and the suspects are struck
// again.
class StrikeAccount {
 public:
  // One thing to do with a dot.
  struct Step {
    enum class Kind : uint8_t {
      Record,    // its strike is known made: into the done list
      TakeBack,  // its strike may not have been made: pending again
    };
    Kind kind = Kind::Record;
    int32_t index = 0;
    friend bool operator==(const Step&, const Step&) = default;
  };
  // In the order they are to be carried out.
  using Steps = std::vector<Step>;
  // What a confirmation or an answer of the machine comes to.
  struct Verdict {
    Steps steps;
    // The machine lost its count (switched off and on): the job stops, and what `TakeBackAtStop`
    // says is taken back.
    bool stopForLostPosition = false;
  };
  // The state of the line when a strike is sent or confirmed.
  struct Line {
    int32_t session = 0;      // the link session: it changes whenever the bridge chip lost its bytes
    int32_t inputErrors = 0;  // the count of input errors so far
  };
  // The map the dots are indexed in: its width in dots and its density (dots a sketch pixel).
  struct Grid {
    int32_t width = 1;
    int32_t density = 1;
  };
  // Whether the byte of this stream number went to the device (false for 0: never queued).
  using WentOut = std::function<bool(int64_t streamNumber)>;

  // More strikes than the bridge chip and the output queue can hold at once cannot still be on the
  // way; the oldest beyond this were struck and their confirmations were lost.
  static constexpr std::size_t kMostInFlight = 1024;
  // Confirmations that do not fit, in a row (a strike passed over counts as one), before the job
  // stops: one wrong check byte on the line costs one.
  static constexpr int32_t kMisfitsToStop = 4;

  // A new job: nothing on account, in this session. The machine may have been switched off and on
  // since it last showed its number, so the account begins in doubt and the first strike asks.
  void Start(int32_t session);

  // A strike at this dot is about to be queued: on account before, as its confirmation may come in
  // while it is written out. The oldest beyond `kMostInFlight` counts as made.
  [[nodiscard]] Steps Sending(int32_t index, Line line);
  // The strike of this dot was queued: `lastByte` is the stream number of its strike byte, in that
  // session (a link recovery inside its write-out puts it into the new one).
  void Stamp(int32_t index, int64_t lastByte, int32_t session);
  // As `Stamp`, for a strike whose queueing was not seen to its end (it was interrupted by a
  // yield): a stamp it already has stands.
  void StampIfUnstamped(int32_t index, int64_t lastByte, int32_t session);
  // Whether a strike at this dot awaits its confirmation.
  bool Holds(int32_t index) const;
  bool Empty() const { return account_.empty(); }

  // Whether a doubt wants the machine asked who it is in front of the next strike.
  bool WantsToAsk() const { return askWhoItIs_ && inDoubt_; }
  // The status request goes out now; a doubt begun while it is written out wants another.
  void Asking() { askWhoItIs_ = false; }
  // A status request was queued, its last byte at this stream number: its answer is awaited.
  void AwaitAnswer(int64_t requestEnd) { requests_.push_back(requestEnd); }
  // Whether any status request still awaits its answer.
  bool AwaitsAnswer() const { return !requests_.empty(); }

  // The machine confirmed a strike at this dot; `wasPending` whether the dot was still to strike,
  // `online` whether the link is up. Weighs the confirmation against the account: a machine
  // switched off and on under a job has lost what its bridge chip held and counts its carriage from
  // where it stood, so its confirmations pass over strikes that no line noise explains, or name
  // dots that were not struck. Several such in a row stop the job.
  [[nodiscard]] Verdict Confirm(int32_t index, bool wasPending, Line line, bool online);
  // The machine answered the oldest status request awaited; `numberKept` whether it answered with
  // the number it was given.
  [[nodiscard]] Verdict Answered(bool numberKept);
  // The machine showed its number or another one: kept, what it confirmed in the doubt is beyond
  // doubt; lost, it was switched off and on under the job, which stops.
  [[nodiscard]] Verdict NumberShown(bool numberKept);
  // From here on what is confirmed or passed over is suspect, and the machine is asked who it is
  // with the next strike. A doubt that begins while another is unresolved keeps its suspects: the
  // machine may have lost its count at the first.
  void Doubt();

  // The link recovery found the machine again in this session, its carriage standing here (machine
  // units): what the strikes lost with the link are told by.
  void Found(int32_t session, int32_t machineX, int32_t machineY);
  // The link is in this session now. When it changed since the last call, the strikes from before
  // that the machine cannot have made are taken back: from the dot where it was found standing on
  // (it may or may not have struck it), and all of them when it was not found. Those before that dot
  // were made. Nothing when the session is the one looked at last.
  [[nodiscard]] Steps TakeBackLost(int32_t session, Grid grid, const WentOut& written);
  // Whether what the links before `session` lost has been taken back.
  bool LostTakenBack(int32_t session) const { return session == session_; }
  // The machine threw away what it got up to stream number `resyncFrom`: the strikes of this session
  // written by then and not confirmed are taken back; those still queued stay on account.
  [[nodiscard]] Steps TakeBackDiscarded(int32_t session, int64_t resyncFrom, const WentOut& written);
  // The job stops for a lost position with everything up to `queued` in the stream: the suspects and
  // every strike of this session written and not confirmed are taken back.
  [[nodiscard]] Steps TakeBackAtStop(int32_t session, int64_t queued, const WentOut& written);
  // The end of a job, after the machine was asked to work off everything and answered: a strike of
  // this session that went to the device is made (the machine has it, or its confirmation was lost
  // on the line); one that never went (dropped with the queue of a failed link) is taken back, and
  // so are those lost with an earlier session. A machine that has not shown its number since the
  // doubt began may have struck elsewhere: in doubt, everything on account is taken back.
  [[nodiscard]] Steps Settle(int32_t session, Grid grid, const WentOut& written);
  // The machine is let go without an answer: whatever it did with the strikes it has not confirmed
  // is not known, and all of them and the suspects are taken back.
  [[nodiscard]] Steps LetGoUnanswered();

 private:
  struct Sent {
    int32_t index = 0;
    int32_t session = 0;      // the link session in which its strike was queued
    int64_t lastByte = 0;     // the stream number of its strike byte; 0 when it was not queued
    int32_t inputErrors = 0;  // the count of input errors when it was queued
  };
  // What a confirmation says of the account: whether its strike was on it, and how many strikes
  // sent before it in the same session the machine passed over without a confirmation.
  struct Settled {
    bool onAccount = false;
    int32_t passedOver = 0;
    bool lostOnTheLine = false;  // input was thrown away since the first of them was sent
  };

  // A confirmed strike comes off the account, with the strikes sent before it that it shows made.
  Settled SettleConfirmed(int32_t index, Line line, Steps& steps);
  // Whether the confirmation fits; false when the misfits in a row stop the job.
  bool Weigh(const Settled& settled, int32_t index, bool wasPending, Steps& steps);
  // A strike known made: recorded, or kept with the suspects while the machine is in doubt.
  void Made(const Sent& sent, Steps& steps);
  // The machine showed its number: what it confirmed before is beyond doubt, and recorded.
  void TrustSuspects(Steps& steps);
  // What was confirmed or passed over in the doubt may have been lost: struck again.
  void TakeBackSuspects(Steps& steps);
  void ClearDoubt();
  // A strike queued behind requests still unanswered is confirmed: the machine threw them away (or
  // their answers were lost on the line), and no answer is awaited for them any more.
  void ForgetRequestsBefore(int64_t lastByte);
  // The newest entry of this dot.
  Sent* Find(int32_t index);
  // Whether the carriage stands at the dot of this strike (machine units: two a dot at density 1).
  static bool At(const Sent& sent, Grid grid, int32_t machineX, int32_t machineY);

  static void Record(int32_t index, Steps& steps) { steps.push_back({Step::Kind::Record, index}); }
  static void TakeBack(int32_t index, Steps& steps) { steps.push_back({Step::Kind::TakeBack, index}); }

  std::deque<Sent> account_;
  // Since the doubt began (a confirmation that did not fit, a resynchronisation, a machine that ran
  // out of work): the strikes settled or passed over, and the dots named that were still to strike,
  // none of them recorded yet. The doubt ends when the machine shows it kept its number.
  std::vector<Sent> suspects_;
  bool inDoubt_ = false;
  int32_t misfits_ = 0;
  // A doubt wants the machine asked who it is.
  bool askWhoItIs_ = false;
  // The status requests awaiting their answers, oldest first: the stream number of each one's last
  // byte (an answer is taken for the oldest, as the machine answers in order).
  std::deque<int64_t> requests_;
  // The session the lost strikes were last looked for in.
  int32_t session_ = 0;
  // Where the carriage stood when the link of that session was re-established (machine units).
  struct FoundAt {
    int32_t session = -1;
    int32_t x = -1;
    int32_t y = -1;
  } foundAt_;
};

}  // namespace lumark
