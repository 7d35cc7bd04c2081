#include "estimate/JobEstimates.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "estimate/DryRunPlatform.h"
#include "estimate/EstimateText.h"
#include "program/Program.h"
#include "settings/OrderChoice.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int kWorkerNiceness = 10;

// The hint the control was given at start-up.
std::string BaseHint(ControlName name, int index) {
  for (const ControlRow& row : ControlTable())
    if (row.name == name && row.index == index) return row.hint;
  return {};
}

// Starts from the base hint each time, so repeated polls do not pile up figures; without a result
// the bare hint comes back.
std::string WithFigure(ControlName name, int index, const DryRunResult* result) {
  std::string hint = BaseHint(name, index);
  if (result != nullptr) hint += "\r" + AboutText(result->machineUs) + ", " + StrikesText(result->strikes);
  return hint;
}

JobOrder Selected(const Program& program) {
  JobOrder selected = JobOrder::Printer;
  for (const JobOrder order : kJobOrders)
    if (OrderSelected(program.window, order)) selected = order;
  return selected;
}

std::size_t At(JobOrder order) {
  return static_cast<std::size_t>(order);
}

}  // namespace

void JobEstimates::Work::Run() {
  std::vector<JobOrder> orders{first};
  for (const JobOrder order : kJobOrders)
    if (order != first) orders.push_back(order);
  try {
    for (const JobOrder order : orders) {
      results[At(order)] = DryRun(job, order, &stop);
      // Release pairs with the acquire in ShowHints: whoever sees the flag also sees the whole
      // result.
      ready[At(order)].store(true, std::memory_order_release);
    }
  } catch (const DryRunStopped&) {
  } catch (const std::exception&) {
    // No figure rather than a wrong one: a dry run that cannot run (no memory, no temporary
    // folder) leaves the hints as they are without it.
  }
  // Reached after a stop or a caught failure too; otherwise JoinFinished would never collect the
  // thread.
  finished.store(true, std::memory_order_release);
}

JobEstimates::~JobEstimates() {
  Stop();
}

void JobEstimates::Stop() {
  stopped_ = true;
  StopCurrent();
  for (Worker& worker : workers_)
    worker.work->stop.store(true);
  for (Worker& worker : workers_)
    worker.thread.join();
  workers_.clear();
  queued_.clear();
}

void JobEstimates::Poll(Program& program) {
  if (stopped_) return;
  JoinFinished();
  const State& s = program.state;
  // While a job or another long operation runs the figures would be out of date, and the machine
  // work needs the computer more than they do.
  if (s.JobState != 0 || s.UiEnabled == kFalse || s.MemPath.empty()) {
    StopCurrent();
    ShowHints(program);
    return;
  }
  // Nothing on a tick looks at every dot: the map of a large picture takes longer than a tick.
  const bool continued = PartlyDoneNow(program);
  if (!current_ || !current_->job.Matches(program, continued)) Start(program, continued);
  ShowHints(program);
}

bool JobEstimates::PartlyDoneNow(const Program& program) {
  const PartlyDoneFor now{program.state.MapRevision, program.run.JobInMemory()};
  if (partlyDoneFor_ != now) {
    partlyDone_ = PartlyDone(program);
    partlyDoneFor_ = now;
  }
  return partlyDone_;
}

void JobEstimates::Start(Program& program, bool continued) {
  StopCurrent();
  current_ = std::make_shared<Work>();
  current_->job = JobCopy::Of(program, continued);
  // Job and order are set before the thread starts and are not changed afterwards, so the worker
  // reads them without a lock.
  current_->first = Selected(program);
  if (threaded_) {
    // The thread holds its own reference, so the work outlives the reset in StopCurrent.
    workers_.push_back({current_, std::thread([work = current_] {
                          // The window and the machine's link come first on a busy computer.
                          setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
                          work->Run();
                        })});
  } else {
    queued_.push_back(current_);
  }
}

// Does not wait: the worker ends at its own pace and JoinFinished picks it up at a later poll.
void JobEstimates::StopCurrent() {
  if (current_) current_->stop.store(true);
  current_.reset();
}

void JobEstimates::JoinFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->work->finished.load(std::memory_order_acquire)) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void JobEstimates::RunQueued() {
  // A work replaced since it was queued is still in this list, but its stop flag makes its dry run
  // end early.
  auto queued = std::move(queued_);
  queued_.clear();
  for (const auto& work : queued)
    work->Run();
}

bool JobEstimates::Computing() const {
  if (!queued_.empty()) return true;
  return std::any_of(workers_.begin(), workers_.end(),
                     [](const Worker& w) { return !w.work->finished.load(std::memory_order_acquire); });
}

void JobEstimates::ShowHints(Program& program) const {
  const auto figure = [this](JobOrder order) -> const DryRunResult* {
    if (!current_ || !current_->ready[At(order)].load(std::memory_order_acquire)) return nullptr;
    const DryRunResult& result = current_->results[At(order)];
    // A run that ended without striking every dot gives no figure.
    return result.complete ? &result : nullptr;
  };
  WindowModel& w = program.window;
  for (const JobOrder order : kJobOrders) {
    const int option = static_cast<int>(order);
    w(N::Sp, option).hint = WithFigure(N::Sp, option, figure(order));
  }
  const int button = current_ && current_->job.continued ? 1 : 0;
  w(N::Engrave, button).hint = WithFigure(N::Engrave, button, figure(Selected(program)));
  // The other button loses a figure it may have had before the job changed between new and
  // continued.
  w(N::Engrave, 1 - button).hint = BaseHint(N::Engrave, 1 - button);
}

}  // namespace lumark
