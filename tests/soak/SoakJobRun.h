#pragma once

// The soak's job on virtual time, shared by its run (SoakJob.cpp) and its combinations
// (SoakCombinations.cpp).

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "soak/SoakJob.h"
#include "support/EngravingHarness.h"

namespace lumark::soak {

// Thrown out of the program's loops when it is killed: it is dropped without its shutdown steps.
struct Killed {};
// Thrown out of the job when virtual time runs past what the job may take.
struct Hung {};

class SoakJob {
 public:
  SoakJob(uint32_t seed, std::optional<CombinedPlan> plan) : random_(seed), plan_(plan) {
    report_.seed = seed;
  }

  JobReport Run();

 private:
  enum class Ended { Normally, WindowClosed, Killed, Hung };

  struct Planned {
    std::size_t atStrike = 0;
    Fault fault = Fault::Cancel;
  };

  // Where the needle really is against where the machine counts: a power cycle sets the machine's
  // count to 0 where the carriage stands; the operator's alignment before a resume from the file
  // puts the carriage back where the machine counts it.
  struct Frame {
    std::size_t fromStrike = 0;
    int32_t dx = 0;
    int32_t dy = 0;
  };

  int Uniform(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  bool Coin() { return Uniform(0, 1) == 1; }
  // Where the cable goes back in: the same device index half the time, else any.
  int PlugIndex() { return Coin() ? index_ : Uniform(0, sim::VirtualBus::kIndices - 1); }
  void Broken(std::string what);
  void Note(const std::string& what);
  int64_t NowMs() { return run_.platform.clock().NowMs(); }
  State& state() { return run_.state(); }

  // The job's run (SoakJob.cpp).
  void LoadPictureAndConnect();
  void LoadPicture();
  void PlanFaults();
  Ended RunSession(int index);
  void GiveUpAnEndlessRecovery();
  void InjectDueFault();
  void Inject(Fault fault);
  void PullCable(int to, int awayMs);
  void NoiseBurst(int left);
  void SetPause(int32_t value);
  void PowerCycleMachine();
  void AlignCarriage();
  void CloseResetCount();
  void CountStrikesBeforeTheAlignment();
  void CountLinksLost();
  void Trace(Ended ended);
  bool Completed();
  void CheckFile();
  void PrepareResume(Ended ended);
  // The program gone (killed, or its window closed), the machine left to finish what it holds, the
  // program started again on the same folder and the cable back in.
  void Restart();
  // "Выбор станка", the list afresh and "Выбрать" until the machine is online; false when it never is.
  bool SelectAgain();
  void ResumeFromTheFile();
  testing::Tally PhysicalTally();

  // The combinations (SoakCombinations.cpp).
  // Whether a combination comes at the job's dots (the others come before the job starts).
  bool CombinationInTheJob() const;
  void BeginCombinationWhenDue();
  void BeginCombination();
  // The operation before the job, with a fault at a moment of it; then the program as the job
  // needs it.
  void RunOperationBeforeTheJob();
  void RunOperation();
  // A pulled cable, a kill or a closed window, drawn.
  void FaultOfAnOperation();
  void FaultInTheResumedJob();
  void HoldThePauseAfterTheLinkIsBack();
  // A session over while the combination's next event is awaited: the program runs on idle until
  // it comes (a kill as the job has stopped, say), or for ten seconds.
  Ended LetThePendingEventCome();
  void RunNextEvent();
  // Runs `deed` at the first yield at which `ready` holds, once.
  void When(std::function<bool()> ready, std::function<void()> deed);
  // Runs `deed` once the link search has gone on for `ms`.
  void WhenSearchedFor(int ms, std::function<void()> deed);
  void AfterMs(int ms, std::function<void()> deed);
  bool Searching();
  [[noreturn]] void Kill();
  void CloseTheWindow();
  void AnswerTheRestartQuestionNo();
  // The combinations of a power cycle in an operation of a panel (SoakResets.cpp).
  // Runs the operation, the machine switched off and on while it runs; true when the program then
  // tells the operator the position is lost.
  bool RunOperationWithAReset();
  // The same before the job; the operator, told the position is lost, selects the machine again
  // and aligns the carriage before "Старт".
  void RunResetBeforeTheJob();
  void ClickTheOperation();
  void ResetDuringTheOperation();
  bool ToldThePositionLost();
  // What the operator reads of a reset the program noticed: the message, and the drives off.
  void ReadTheNoticeOfTheReset();
  // The program's miss of what a combination needs of it (a reset not told, a job ended without a
  // word): counted as a loss of the job, so that a combination that waits for its fix reports it.
  void Missed(std::string what);
  void ApplyTheStrikeTime();
  void JudgeAnEarlyEnd();

  std::mt19937 random_;
  std::optional<CombinedPlan> plan_;
  testing::EngravingHarness run_;
  JobReport report_;
  std::vector<uint8_t> picture_;
  bool plotter_ = false;
  std::vector<testing::Dot> dots_;
  std::string memPath_;
  std::vector<Planned> singles_;
  std::size_t next_ = 0;
  int64_t deadlineMs_ = 0;
  int64_t quietUntilMs_ = 0;  // an earlier fault is still under way
  int64_t recoveringSinceMs_ = -1;
  int index_ = 0;  // the machine's device index
  bool plugged_ = true;
  bool failed_ = false;    // the machine's processor failed; only a power cycle brings it back
  bool reselect_ = false;  // the machine lost its number: the operator selects it again
  std::vector<Frame> frames_{Frame{}};
  int64_t resetCountFrom_ = -1;  // the strike count at a power cycle not yet aligned after
  int32_t linkStatSeen_ = 0;     // the program's count of link recoveries, as last looked at
  // The combination: begun, and what the next press is ("Старт" again after a cancel).
  bool combinationBegun_ = false;
  bool inCombination_ = false;  // its events are still under way: no single fault comes meanwhile
  int nextPress_ = 1;
  bool operating_ = false;  // the operation before the job runs
  // The combination's next event, looked at at every yield (it outlives the session's actions);
  // true once it came.
  std::function<bool()> nextEvent_;
  // Run as the next session begins.
  std::function<void()> atNextSession_;
  int session_ = 0;
  std::size_t strikesAtSession_ = 0;
  // A power cycle in an operation of a panel: the operation still due after "Отмена" broke the job;
  // the reset the program has still to tell; the strike count at the operation's end while the
  // carriage is not aligned again (the job strikes nothing from there until it is).
  bool operationAfterCancel_ = false;
  bool operationDue_ = false;
  bool resetToTell_ = false;
  int64_t unalignedFrom_ = -1;
  // The strikes of the panels' operations ([from, to) of the workpiece), which are no job's.
  std::vector<std::pair<std::size_t, std::size_t>> operationStrikes_;
  // "Применить" and the unplug: the session in which they came, and the single faults before.
  int appliedInSession_ = -1;
  std::size_t injectedBeforeApply_ = 0;
};

}  // namespace lumark::soak
