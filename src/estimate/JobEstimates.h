#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "estimate/DryRun.h"

namespace lumark {

class Program;

// The predicted machine time of both orders for the job the window would start, shown in the hints
// of "Принтер", "Плоттер" and of the button that starts it ("Старт", or "Продолжить" while a broken
// job's dots are pending). The window's timer polls it: whenever the map, the pending dots, the
// start point or the settings differ from those of the last dry runs, these are stopped and new ones
// start on copies; a long operation (a job above all) stops them and takes the figures away.
// The dry runs run on worker threads, so a poll never waits for them.
class JobEstimates {
 public:
  // Without worker threads the dry runs wait for RunQueued, which the tests call.
  explicit JobEstimates(bool threaded = true) : threaded_(threaded) {}
  ~JobEstimates();
  JobEstimates(const JobEstimates&) = delete;
  JobEstimates& operator=(const JobEstimates&) = delete;

  void Poll(Program& program);
  // Stops every dry run and waits for them: they end at their next look at the clock. The program
  // is closing: no dry run starts after it, not even from a tick inside the close's own waits,
  // since the end of the program would leave that one's folder behind.
  void Stop();
  // Runs the dry runs asked for so far, one after the other, on the calling thread.
  void RunQueued();
  // Whether dry runs are under way or waiting.
  bool Computing() const;

 private:
  // The dry runs of one job, shared by the window and the thread working on them.
  struct Work {
    JobCopy job;
    JobOrder first = JobOrder::Printer;  // the order selected when they began goes first
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::array<std::atomic<bool>, kJobOrders.size()> ready{};
    std::array<DryRunResult, kJobOrders.size()> results;

    void Run();
  };

  // PartlyDone of the program, worked out again only when the map or the job in memory has changed.
  bool PartlyDoneNow(const Program& program);
  void Start(Program& program, bool continued);
  void StopCurrent();
  void JoinFinished();
  void ShowHints(Program& program) const;

  bool threaded_;
  bool stopped_ = false;
  std::shared_ptr<Work> current_;
  struct Worker {
    std::shared_ptr<Work> work;
    std::thread thread;
  };
  std::vector<Worker> workers_;
  std::vector<std::shared_ptr<Work>> queued_;
  // What PartlyDone was last worked out for, and its answer.
  struct PartlyDoneFor {
    uint64_t mapRevision = 0;
    bool jobInMemory = false;
    bool operator==(const PartlyDoneFor&) const = default;
  };
  std::optional<PartlyDoneFor> partlyDoneFor_;
  bool partlyDone_ = false;
};

}  // namespace lumark
