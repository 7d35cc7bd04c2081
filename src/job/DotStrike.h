#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "link/LinkEvents.h"

namespace lumark {

class Autosave;
class Carriage;
class CommandSet;
class MainTick;
class MessageWindow;
class OutputBuffer;
class Platform;
class Progress;
class SetupExchange;
class UsbDriver;
class WindowModel;
struct State;

// Strikes one dot of a job and records it, records the strikes the machine confirms, and keeps
// account of the strikes sent that the machine has not confirmed yet.
//
// A dot is shown struck and no longer pending once its strike is queued, so that the job streams
// without waiting for the machine. The done list, which the autosave file holds, names a dot only
// once its strike is known made: the machine confirmed it, or confirmed a later one or said where
// its carriage stands after a lost link. A strike on its way may yet be lost with the link, thrown
// away in a resynchronisation or by a machine switched off and on, and a file that named it would
// leave it unstruck whenever the program is killed or closed before that is known; one that does
// not name it costs at most a strike made twice.
//
// Every strike sent stays on account until the machine confirms it. When the link has been
// re-established, the strikes from before it that the machine cannot have made are taken back:
// their dots are still to be struck. A machine switched off and on under the job loses its bridge
// chip's strikes the same way and counts its carriage afresh; the confirmations show it (see Weigh),
// or its number does. One switched off and on while it had nothing to do (its bridge chip held no
// strike) confirms in its new count as if nothing had happened: so whenever it has confirmed
// everything sent, it is asked who it is with the next strike. While it is in doubt what it confirms
// is recorded only once it has shown its number; the job stops for the operator to align the
// carriage when it has lost it, and the strikes since the doubt began are struck again.
class DotStrike : public StrikeEvents {
 public:
  // What a strike is sent, shown, recorded and accounted with.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    UsbDriver& usb;
    MainTick& tick;
    MessageWindow& message;
    OutputBuffer& out;
    SetupExchange& setup;
    const CommandSet& commands;
    Carriage& carriage;
    Progress& progress;
    Autosave& autosave;
  };
  explicit DotStrike(const Parts& parts) : p_(parts) {}

  void AddPset(int32_t Xp, int32_t Yp, uint8_t Z);
  // Whether the strike of the dot that AddPset is striking is queued for the machine while its dot
  // is not yet marked struck (a yield of its write-out can run the window's close then).
  bool StrikeUnderWayQueued() const;
  // The machine is let go in the middle of a job (the window closes): before the autosave file is
  // written for the last time, the machine is asked who it is, when `ask`, and waited for up to the
  // time, so that what it confirms on the way is recorded; then the account is settled as at the
  // end of a job. Without an answer (the link is down, a resynchronisation half answered) every
  // strike it has not confirmed is left to strike.
  void SettleBeforeLettingGo(bool ask, int32_t timeoutMs);

  // A new job begins with nothing on account, in the link session that is current.
  void StartAccount();
  // The machine confirmed a strike at this dot (inside the map): it is shown struck and no longer
  // pending, and during a job it comes off the account and goes into the done list.
  void Confirmed(int32_t index) override;
  // The link recovery found the machine again: where its carriage stands now (as it said) is what
  // the strikes lost with the link are later told by.
  void FoundAgain();
  // After the link was re-established: the strikes sent before it that were not confirmed become
  // pending again. Does nothing while the link has not been lost since the last call.
  void TakeBackLostStrikes();
  // Whether the link has been re-established since the strikes it lost were last taken back.
  bool LinkReestablished() const { return Session() != session_; }
  // The machine asked to resynchronise and threw away what it had received since a garbled
  // command: the strikes of this session whose bytes went to the device before the stream number
  // `resyncFrom` and that it has not confirmed become pending again. Strikes still queued are left
  // on account.
  void TakeBackDiscarded(int64_t resyncFrom) override;
  // Whether a strike at this dot awaits its confirmation.
  bool OnAccount(int32_t index) override { return Find(index) != nullptr; }
  // The end of a job, after the machine was asked to work off everything: a strike of this session
  // that went to the device is left done (the machine has it, or its confirmation was lost on the
  // line); one that never went (dropped with the queue of a failed link) is taken back, and so are
  // the strikes lost with an earlier session.
  void SettleAccount();

  // The machine asked to resynchronise. A machine switched off and on does so as well, when the
  // first bytes it gets are the tail of a command; then its confirmations fit again, in its new
  // count. It is asked who it is with the next strike.
  void Doubt() override { BeginDoubt(); }
  // The end of a job: the machine is asked who it is until the answer weighed last is one to a
  // request sent after every strike (answers to the requests sent along the way come first). False
  // when it did not answer or the link failed.
  bool AskNumberAtTheEnd(int32_t timeoutMs);
  // The machine answered the status request: a number other than the one it was given means it was
  // switched off and on under the job, which stops as when its confirmations stop fitting, with the
  // strikes since it last showed its number taken back.
  void CheckMachineNumber();
  // The machine sent its identity. During a job it is weighed as at the job's end, whichever
  // request it answers: the machine sends its messages in order, so its number is the one it held
  // after everything that raised the latest doubt.
  void Identified() override;

  // Dots taken back in this job, for the tests and the report of a job.
  int32_t TakenBack() const { return takenBack_; }

  // The text shown when the job stops because the machine lost its position.
  static constexpr char kPositionLost[] =
      "Станок потерял позицию каретки (он был выключен или перезапущен).\r"
      "Гравировка остановлена. Выберите станок, совместите каретку и нажмите \"Продолжить\".";

 private:
  // The dot AddPset is striking, from before its move is queued until it is recorded.
  struct UnderWay {
    int32_t index = -1;
    int64_t strikesBefore = 0;  // the count of strikes queued before its own
  };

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

  // Waits out a link recovery and a pause; false when the dot cannot be struck now (the link is
  // down or the job was cancelled).
  bool WaitUntilClear();
  // Sleeps while "Пауза" is set; the caption says the job is paused, and the progress leaves the
  // time out.
  void WaitOutThePause();
  // The move and the strike, on account.
  void Send(int32_t Xp, int32_t Yp, uint8_t Z, int32_t index);
  // The dot shown struck on the sketch and no longer pending.
  void MarkStruck(int32_t index);
  // The dot's entry in the done list, written through to the autosave file.
  void Record(int32_t index);
  // A strike known made: recorded, or kept with the suspects while the machine is in doubt.
  void Made(const Sent& sent);
  // A confirmed strike comes off the account, with the strikes sent before it that it shows made.
  Settled SettleConfirmed(int32_t index);
  // Weighs a confirmation against the account. A machine switched off and on under a job has lost
  // what its bridge chip held and counts its carriage from where it stood: its confirmations pass
  // over strikes that no line noise can explain, or name dots that were not struck. Several such in
  // a row stop the job.
  void Weigh(const Settled& settled, int32_t index, bool wasPending);
  // The job stops as after a lost link that was given up: nothing more of what the bridge chip
  // holds is struck, every strike not confirmed in the machine's old count is taken back, the
  // machine is let go, and the operator is told to align the carriage.
  void StopForLostPosition();
  // From here on what is confirmed or passed over is suspect, and the machine is asked who it is
  // with the next strike: a machine switched off and on may go on confirming in its new count as if
  // nothing had happened, and its number tells once it has worked off what it held. A doubt that
  // begins while another is unresolved keeps its suspects: the machine may have lost its count at
  // the first.
  void BeginDoubt();
  // The status request a doubt wants, queued in front of the next move so that no command is cut.
  void AskWhoItIsIfInDoubt();
  // The machine showed its number: what it confirmed before is beyond doubt, and recorded.
  void TrustSuspects();
  // What was confirmed or passed over in the doubt may have been lost: struck again.
  void TakeBackSuspects();
  void ClearDoubt();
  // A strike queued behind requests still unanswered is confirmed: the machine threw them away (or
  // their answers were lost on the line), and no answer is awaited for them any more.
  void ForgetRequestsBefore(int64_t lastByte);

  // The link session: it changes with every link recovery and every port cycle, after which the
  // bytes the bridge chip held are gone.
  int32_t Session() const;
  Sent* Find(int32_t index);
  // Whether its strike byte went to the device.
  bool Written(const Sent& sent) const;
  // Whether the carriage stands at the dot of this strike (machine units).
  bool At(const Sent& sent, int32_t machineX, int32_t machineY) const;
  // Its strike byte queued: the stream number of that byte, in the session that is current.
  void StampQueuedStrike(Sent& sent) const;
  // The strike under way, once queued, is stamped like the others.
  void StampStrikeUnderWay();
  void TakeBack(const Sent& sent);

  // More strikes than the bridge chip and the output queue can hold at once cannot still be on the
  // way; the oldest beyond this were struck and their confirmations were lost.
  static constexpr std::size_t kMostInFlight = 1024;
  // Confirmations that do not fit, in a row (a strike passed over counts as one), before the job
  // stops: one wrong check byte on the line costs one.
  static constexpr int32_t kMisfitsToStop = 4;

  Parts p_;
  std::deque<Sent> account_;
  UnderWay underWay_;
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
  int32_t session_ = 0;
  // Where the carriage stood when the link of that session was re-established (machine units).
  struct FoundAt {
    int32_t session = -1;
    int32_t x = -1;
    int32_t y = -1;
  } foundAt_;
  int32_t takenBack_ = 0;
};

}  // namespace lumark
