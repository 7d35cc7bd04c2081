#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace lumark {

class Program;

// Strikes one dot of a job and records it, and keeps account of the strikes sent that the machine
// has not confirmed yet.
//
// A dot counts as done once its strike is queued, so that the job streams without waiting for the
// machine. When the link to the machine is lost, whatever its bridge chip held, and whatever was
// still queued, is lost with it: those strikes never happen although their dots count as done.
// Every strike sent stays on account until the machine confirms it. When the link has been
// re-established, the strikes from before it that the machine cannot have made are taken back:
// their dots are still to be struck, and their entries in the done list are struck out, so that a
// resume from the autosave file strikes them too.
class DotStrike {
 public:
  explicit DotStrike(Program& program) : p_(program) {}

  void AddPset(int32_t Xp, int32_t Yp, uint8_t Z);

  // A new job begins with nothing on account, in the link session that is current.
  void StartAccount();
  // The machine confirmed a strike at this dot (inside the map): it is shown struck and no longer
  // pending, and during a job it comes off the account and goes into the done list.
  void Confirmed(int32_t index);
  // After the link was re-established: the strikes sent before it that were not confirmed become
  // pending again. Does nothing while the link has not been lost since the last call.
  void TakeBackLostStrikes();
  // The machine asked to resynchronise and threw away what it had received since a garbled
  // command: the strikes of this session whose bytes went to the device before the stream number
  // `resyncFrom` and that it has not confirmed become pending again. Strikes still queued are left
  // on account.
  void TakeBackDiscarded(int64_t resyncFrom);
  // Whether a strike at this dot awaits its confirmation.
  bool OnAccount(int32_t index) { return Find(index) != nullptr; }
  // The end of a job, after the machine was asked to work off everything: a strike of this session
  // that went to the device is left done (the machine has it, or its confirmation was lost on the
  // line); one that never went (dropped with the queue of a failed link) is taken back, and so are
  // the strikes lost with an earlier session.
  void SettleAccount();

  // Dots taken back in this job, for the tests and the report of a job.
  int32_t TakenBack() const { return takenBack_; }

 private:
  struct Sent {
    int32_t index = 0;
    int32_t doneSlot = -1;  // its entry in the done list, -1 when it got none
    int32_t session = 0;    // the link session in which its strike was queued
    int64_t lastByte = 0;   // the stream number of its strike byte; 0 when it was not queued
  };

  // Waits out a link recovery and a pause; false when the dot cannot be struck now (the link is
  // down or the job was cancelled).
  bool WaitUntilClear();
  // The move and the strike, on account.
  void Send(int32_t Xp, int32_t Yp, uint8_t Z, int32_t index);
  // The dot shown struck on the sketch and no longer pending.
  void MarkStruck(int32_t index);
  // The dot's entry in the done list, and every 64 entries the autosave file; `sent` is the
  // strike on account that the entry stands for, if any.
  void Record(int32_t index, Sent* sent);
  // A confirmed strike comes off the account, with the strikes sent before it that it shows made.
  void SettleConfirmed(int32_t index);

  // The link session: it changes with every link recovery and every port cycle, after which the
  // bytes the bridge chip held are gone.
  int32_t Session() const;
  Sent* Find(int32_t index);
  // Whether its strike byte went to the device.
  bool Written(const Sent& sent) const;
  // Whether the carriage stands at the dot of this strike (machine units).
  bool At(const Sent& sent, int32_t machineX, int32_t machineY) const;
  void TakeBack(const Sent& sent);
  void StrikeOutDoneEntry(int32_t slot);

  // More strikes than the bridge chip and the output queue can hold at once cannot still be on the
  // way; the oldest beyond this were struck and their confirmations were lost.
  static constexpr std::size_t kMostInFlight = 1024;

  Program& p_;
  std::deque<Sent> account_;
  int32_t session_ = 0;
  int32_t takenBack_ = 0;
};

}  // namespace lumark
