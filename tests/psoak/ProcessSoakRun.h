#pragma once

// The process soak's job, shared by its run (ProcessSoakJob.cpp) and its combinations
// (ProcessCombinations.cpp).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "psoak/OperatorProcess.h"
#include "psoak/ProcessSoakJob.h"
#include "support/ChildProcess.h"

namespace lumark::psoak {

class ProcessSoakJob {
 public:
  ProcessSoakJob(uint32_t seed, std::optional<CombinedPlan> plan, const Programs& programs,
                 std::filesystem::path work)
      : programs_(programs), work_(std::move(work)), random_(seed), plan_(plan) {
    report_.seed = seed;
  }

  JobReport Run();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Ended { Returned, WindowClosed, Killed, Hung, Gone };

  struct Planned {
    int atDot = 0;
    Fault fault = Fault::Cancel;
  };

  // Where the needle really is against where the machine counts: a power cycle sets the machine's
  // count to 0 where the carriage stands; the operator's alignment before a resume from the file
  // puts the carriage back where the machine counts it.
  struct Frame {
    int64_t fromStrike = 0;
    int32_t dx = 0;
    int32_t dy = 0;
  };

  // The machine's own status line: its position in its own count, and its strikes so far.
  struct MachineStatus {
    int32_t x = 0, y = 0;
    int64_t strikes = 0;
    bool drivesOn = false;
  };

  struct Timed {
    Clock::time_point at;
    int every = 0;
    std::function<bool()> action;
  };

  int Uniform(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  bool Coin() { return Uniform(0, 1) == 1; }
  // Where the cable goes back in: the same port half the time, else a free one.
  int PlugPlace() { return Coin() ? place_ : OtherPlace(); }
  void Broken(std::string what);
  void Note(const std::string& what);
  static double MsSince(Clock::time_point t);
  static Clock::time_point In(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }
  void Act(const std::string& action) { lumark_.Act(action); }
  std::optional<std::string> ReadLine(int timeoutMs) { return lumark_.ReadLine(timeoutMs); }
  const Seen& seen() const { return lumark_.seen(); }

  // The job's run (ProcessSoakJob.cpp).
  bool Prepare();
  bool StartOperator();
  // The picture opened, the order chosen, the machine selected and the start point declared.
  bool LoadPictureAndSelect();
  void Tell(const std::string& command);
  std::optional<std::string> Expect(const std::string& head);
  void Watch(int ms);
  bool Select();
  void PlanFaults();
  void RunSessions();
  Ended RunSession();
  // How the program ended when it did: closed by the operator, killed, or by itself.
  Ended HowItEnded();
  bool Completed() const;
  void GiveUpAnEndlessSearch();
  void InjectDueFault();
  void Inject(Fault fault);
  int DeviceIndex() const;
  int OtherPlace();
  void Unplug();
  void Plug(int place);
  void NoiseBurst(int left);
  std::optional<MachineStatus> StatusOf();
  void PowerCycleMachine(bool underJob);
  void AlignCarriage();
  void CloseResetCount(int64_t strikes);
  void CountStrikesBeforeTheAlignment(int64_t strikes);
  bool PrepareResume(Ended ended);
  void After(int ms, std::function<void()> then);
  void Every(int ms, std::function<bool()> check);
  void RunDueActions();
  void FinishMachine();

  // The combinations (ProcessCombinations.cpp).
  bool CombinationInTheJob() const;
  void BeginCombinationWhenDue();
  void BeginCombination();
  // The cable pulled; `deed` once the program has searched for `ms`, the cable back in `plugAfterMs`
  // after it.
  void InTheSearch(int ms, std::function<void()> deed, int plugAfterMs);
  void HoldThePauseAfterTheLinkIsBack();
  void FaultInTheResumedJob();
  // The operation before the job with a fault at a moment of it, then the program as the job needs
  // it; false when that fails.
  bool RunOperationBeforeTheJob();
  std::string OperationAction();
  void FaultOfAnOperation(int fault, int to, int awayMs);
  // The program kills itself or closes its window at the moment it meets ("resync", "stop").
  void Arm(const std::string& moment, const std::string& deed);
  void Kill();
  // The window closed by its button or by a signal.
  void CloseTheWindow();
  // SIGTERM to the program.
  void Terminate();

  // The combinations of a power cycle in an operation of a panel (ProcessResets.cpp).
  // Runs the operation, the machine switched off and on while it runs; true when the program then
  // tells the operator the position is lost.
  bool RunOperationWithAReset();
  // The same before the job; the operator, told the position is lost, selects the machine again
  // and aligns the carriage before "Старт". False when that fails.
  bool RunResetBeforeTheJob();
  std::string ResetOperationAction();
  void ResetDuringTheOperation();
  bool ToldThePositionLost() const;
  // What the operator reads of a reset the program noticed: the message, and the drives off.
  void ReadTheNoticeOfTheReset();
  // The program's miss of what a combination needs of it: counted as a loss of the job, so that a
  // combination that waits for its fix reports it.
  void Missed(std::string what);
  void ApplyTheStrikeTimeAndUnplug();
  void JudgeAnEarlyEnd();

  const Programs& programs_;
  std::filesystem::path work_;
  std::mt19937 random_;
  std::optional<CombinedPlan> plan_;
  JobReport report_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point deadline_;
  std::unique_ptr<testing::ChildProcess> sim_;
  OperatorProcess lumark_{programs_.operation, work_, [this](const std::string& what) { Note(what); }};
  std::filesystem::path picture_;
  std::vector<testing::Dot> dots_;
  std::string memFile_;
  std::vector<Planned> singles_;
  std::size_t next_ = 0;
  std::vector<Timed> actions_;
  Clock::time_point quietUntil_{};  // an earlier fault is still under way
  std::optional<Clock::time_point> searchingSince_;
  int place_ = 0;  // the machine's port
  bool plugged_ = true;
  bool failed_ = false;    // its processor failed; only a power cycle brings it back
  bool reselect_ = false;  // it lost its number or its link: the operator selects it again
  bool closing_ = false;   // the operator closed the window
  bool killing_ = false;   // the program was killed
  std::string armed_;      // what the program does at the moment it was armed for ("kill", "close")
  int64_t resetCountFrom_ = -1;
  std::vector<Frame> frames_{Frame{}};
  bool plotter_ = false;
  bool combinationBegun_ = false;
  bool inCombination_ = false;      // its events are still under way: no single fault comes meanwhile
  bool otherFilesAllowed_ = false;  // a program killed before its job may leave a file of its own
  std::string nextPress_ = "continue";
  std::function<void()> atNextSession_;
  // A power cycle in an operation of a panel: the operation still due after "Отмена" broke the job;
  // the reset the program has still to tell; the machine's strike count at the operation's end while
  // the carriage is not aligned again (the job strikes nothing from there until it is).
  bool operationAfterCancel_ = false;
  bool operationDue_ = false;
  bool resetToTell_ = false;
  int64_t unalignedFrom_ = -1;
  // The strikes of the panels' operations ([from, to) of the machine's strikes), which are no job's.
  std::vector<std::pair<int64_t, int64_t>> operationStrikes_;
  // "Применить" and the unplug: the session in which they came, and the single faults before.
  int appliedInSession_ = -1;
  std::size_t injectedBeforeApply_ = 0;
};

}  // namespace lumark::psoak
