#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "job/DotOrder.h"

namespace lumark {

class Autosave;
class Carriage;
class CommandSet;
class DotStrike;
class MainTick;
class MessageDecoder;
class MessageWindow;
class OperationBracket;
class Platform;
class Progress;
class RestorePanel;
class RunningOperation;
class SetupExchange;
class Settings;
class Sketch;
class WindowModel;
struct State;

// The engraving job: the order of the dots, pause, cancel and the end of the job. A job runs inside
// Engrave_Click; cancel, pause and the timer reach it through the yields of the calls it makes.
class EngravingRun {
 public:
  // What a job is started, run and ended with.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    MainTick& tick;
    MessageWindow& message;
    MessageDecoder& decoder;
    SetupExchange& setup;
    CommandSet& commands;
    Carriage& carriage;
    OperationBracket& bracket;
    Sketch& sketch;
    Progress& progress;
    Autosave& autosave;
    RestorePanel& restore;
    Settings& settings;
    DotStrike& strike;
    RunningOperation& operation;
  };
  explicit EngravingRun(const Parts& parts) : p_(parts) {}

  // 0 "Старт": a new job on the loaded picture; 1 "Продолжить": the job restored from its autosave
  // file, or the one cancelled last, after the carriage has been realigned.
  void Engrave_Click(int16_t Index);
  void Can_Click();
  void Pause_Click(int16_t Index);

  // From the press of a job button until its job has ended.
  bool Running() const { return running_; }

  // The job "Продолжить" continues from memory: the one that last ended without completing, or the
  // one loaded from its autosave file. A new picture or an edit of the map ends it (its file stays).
  bool JobInMemory() const { return jobInMemory_; }
  void TakeJobFromFile() { jobInMemory_ = true; }
  void EndJobInMemory() { jobInMemory_ = false; }

 private:
  bool AnyPending() const;
  // The dots of the map with a tone that are no longer to strike.
  int64_t StruckDots() const;
  // A new job over a job in memory that has struck dots strikes them all again: the operator says
  // whether to. True when there is nothing to ask.
  bool StartOverAgreed();
  bool Cancelled() const;

  // Returns false when the job does not start.
  bool StartJob(int16_t Index);
  void RunMainLoop();
  // The machine works off what it was sent and is asked who it is. True when the link was lost on
  // the way and is back: the strikes lost with it are to strike again, and the job goes on.
  bool WorkOffTheEnd();
  // A link recovery that has begun is waited out, inside the main tick.
  void WaitOutRecovery();
  // After a link recovery: the strikes lost with the link are taken back; true when the job has
  // dots to strike again and can strike them.
  bool LostStrikesToStrikeAgain();
  void EndJob();
  // The carriage sent back to the start point, and the machine waited for until it has got there;
  // the status says so meanwhile.
  void ReturnToTheStartPoint();
  // A job that ended before its last dot without a word of why: the machine did not confirm the
  // strikes that are left.
  void TellWhyItEnded();
  // The dots of the map with a tone that are still to strike.
  int64_t DotsLeft() const;

  // Runs the main tick once when nothing has been written to the machine for over a second.
  void KeepAlive();

  // The turn of one order in a pass of the main loop: the dots it names are struck. False when the
  // order finds the job over.
  bool RunTurn(JobOrder order);

  // Counts the dots to engrave and clears the marks of every entry with nothing to strike.
  int32_t CountDotsToEngrave();

  Parts p_;
  // Each order's search state, made afresh for every job.
  std::array<std::unique_ptr<DotOrder>, kJobOrders.size()> orders_;
  bool running_ = false;
  bool jobInMemory_ = false;
  // "Отмена" had been pressed when the carriage set off back to the start point at the job's end.
  bool cancelledBeforeTheReturn_ = false;
  // The link searches the job's orders have gone back over: a search begun since may have lost the
  // strikes of the rows behind the carriage.
  int32_t searchesSeen_ = 0;
};

}  // namespace lumark
