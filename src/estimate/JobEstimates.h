#pragma once

#include <array>
#include <atomic>
#include <memory>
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
  // Stops every dry run and waits for them: they end at their next look at the clock.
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

  void Start(Program& program, bool continued);
  void StopCurrent();
  void JoinFinished();
  void ShowHints(Program& program) const;

  bool threaded_;
  std::shared_ptr<Work> current_;
  struct Worker {
    std::shared_ptr<Work> work;
    std::thread thread;
  };
  std::vector<Worker> workers_;
  std::vector<std::shared_ptr<Work>> queued_;
};

}  // namespace lumark
