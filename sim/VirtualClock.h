#pragma once

#include <cstdint>

namespace sim {

// One clock for the program's tick and the machines' time, in microseconds. Waiting on it means
// moving it on, so an hour of machine work passes in as long as the computation takes.
class VirtualClock {
 public:
  int64_t NowUs() const { return nowUs_; }
  int64_t NowMs() const { return nowUs_ / 1000; }
  void AdvanceUs(int64_t us) {
    if (us > 0) nowUs_ += us;
  }
  void AdvanceToUs(int64_t us) {
    if (us > nowUs_) nowUs_ = us;
  }

 private:
  int64_t nowUs_ = 0;
};

}  // namespace sim
