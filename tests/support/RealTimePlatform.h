#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "support/FakePlatform.h"

namespace lumark::testing {

// The fake platform on the wall clock, for tests that drive a real process (lumark-sim): the tick
// is real milliseconds, sleeping sleeps, and the window's timer and the scheduled actions run at
// yields as their real time comes.
class RealTimePlatform : public FakePlatform {
 public:
  int32_t Tick() override {
    Sync();
    return FakePlatform::Tick();
  }
  void Sleep(int32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Sync();
  }
  void Yield() override {
    Sync();
    FakePlatform::Yield();
  }

  // Lets the event loop run until `done` holds or `limitMs` of real time have passed; false on the
  // limit.
  bool RunUntilReal(const std::function<bool()>& done, int32_t limitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (Clock::now() >= end) return false;
      Sleep(5);
      Yield();
    }
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Sync() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    clock().AdvanceToUs(us);
  }
  Clock::time_point start_ = Clock::now();
};

}  // namespace lumark::testing
