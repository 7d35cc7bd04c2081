#pragma once

#include <cstdint>
#include <string>

#include "job/StrikeAccount.h"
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

// Strikes one dot of a job and records it, records the strikes the machine confirms, and carries out
// what the job's strike account (StrikeAccount) decides of the strikes sent that the machine has not
// confirmed yet: it sends, marks the sketch, writes the done list through to the autosave file, asks
// the machine who it is and stops the job for a lost position, while the account keeps count.
//
// A dot is shown struck and no longer pending once its strike is queued, so that the job streams
// without waiting for the machine. The done list, which the autosave file holds, names a dot only
// once its strike is known made: the machine confirmed it, or confirmed a later one or said where
// its carriage stands after a lost link. A strike on its way may yet be lost with the link, thrown
// away in a resynchronisation or by a machine switched off and on, and a file that named it would
// leave it unstruck whenever the program is killed or closed before that is known; one that does
// not name it costs at most a strike made twice.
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
  bool LinkReestablished() const { return !account_.LostTakenBack(Session()); }
  // The machine asked to resynchronise and threw away what it had received since a garbled
  // command: the strikes of this session whose bytes went to the device before the stream number
  // `resyncFrom` and that it has not confirmed become pending again. Strikes still queued are left
  // on account.
  void TakeBackDiscarded(int64_t resyncFrom) override;
  // Whether a strike at this dot awaits its confirmation.
  bool OnAccount(int32_t index) override { return account_.Holds(index); }
  // The end of a job, after the machine was asked to work off everything: a strike of this session
  // that went to the device is left done (the machine has it, or its confirmation was lost on the
  // line); one that never went (dropped with the queue of a failed link) is taken back, and so are
  // the strikes lost with an earlier session.
  void SettleAccount();

  // The machine asked to resynchronise. A machine switched off and on does so as well, when the
  // first bytes it gets are the tail of a command; then its confirmations fit again, in its new
  // count. It is asked who it is with the next strike.
  void Doubt() override { account_.Doubt(); }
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

  // The job stops as after a lost link that was given up: nothing more of what the bridge chip
  // holds is struck, every strike not confirmed in the machine's old count is taken back, the
  // machine is let go with its drives off, and the operator is told to align the carriage (`told`:
  // by default, and then to continue the job).
  void StopForLostPosition(const std::string& told = kPositionLost);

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

  // Waits out a link recovery and a pause; false when the dot cannot be struck now (the link is
  // down or the job was cancelled).
  bool WaitUntilClear();
  // Sleeps while "Пауза" is set and the job is not cancelled; the caption says the job is paused,
  // and the progress leaves the time out.
  void WaitOutThePause();
  // A job that ends in its pause holds nothing any more: both "Пауза" boxes go up, as they move
  // together when the operator lets either go.
  void LetThePauseUp();
  // The move and the strike, on account.
  void Send(int32_t Xp, int32_t Yp, uint8_t Z, int32_t index);
  // The dot shown struck on the sketch and no longer pending.
  void MarkStruck(int32_t index);
  // The dot's entry in the done list, written through to the autosave file.
  void Record(int32_t index);
  // The dot is to strike again: pending, and grey on the sketch.
  void TakeBack(int32_t index);
  // What the account decided, in its order.
  void CarryOut(const StrikeAccount::Steps& steps);
  void CarryOut(const StrikeAccount::Verdict& verdict);
  // The status request a doubt wants, queued in front of the next move so that no command is cut.
  void AskWhoItIsIfInDoubt();

  // The link session: it changes with every link recovery and every port cycle, after which the
  // bytes the bridge chip held are gone.
  int32_t Session() const;
  // The session and the input errors so far.
  StrikeAccount::Line LineNow() const;
  // The map the dot indices count in.
  StrikeAccount::Grid MapGrid() const;
  // Whether the byte of that stream number went to the device.
  StrikeAccount::WentOut Written() const;
  bool Online() const;
  // The strike under way, once queued, is stamped like the others.
  void StampStrikeUnderWay();

  Parts p_;
  StrikeAccount account_;
  UnderWay underWay_;
  int32_t takenBack_ = 0;
};

}  // namespace lumark
