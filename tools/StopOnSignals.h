#pragma once

#include <atomic>
#include <thread>

#include "core/EndingSignals.h"
#include "link/UniqueFd.h"

namespace lumark::tool {

// While it lives, SIGTERM, SIGHUP and SIGINT ask the tool's work to stop instead of ending the
// process where it stands: a dry run looks at `stop` with its clock and unwinds, and its folders go
// with it. A thread of its own watches the signals' pipe.
class StopOnSignals {
 public:
  // The exit status of a tool stopped by signal N is this plus N, as a shell reports a process
  // that a signal ended.
  static constexpr int kExitStatusBase = 128;

  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  const std::atomic<bool>& stop() const { return stop_; }
  // The signal that asked for the stop; 0 while none has.
  int signal() const { return signal_.load(); }

 private:
  void Watch();

  EndingSignals signals_;
  UniqueFd done_;  // an eventfd: the watcher ends when it is written
  std::atomic<bool> stop_{false};
  std::atomic<int> signal_{0};
  std::thread watcher_;
};

}  // namespace lumark::tool
