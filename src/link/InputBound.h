#pragma once

#include <cstdint>

#include "core/Ticks.h"

namespace lumark {

// How much of the machine's input one call of the decoder takes before it leaves the rest to the
// next call, so that something that sends without pause cannot hold up the main tick.
//
// A machine answers a strike with six bytes, some milliseconds apart at the quickest: even the
// confirmations of a second that the window held up, a few hundred of them, are under 2 KB and are
// taken in a few milliseconds. 4 KB (sixteen bridge-chip receive buffers) and 50 ms (half the
// window's timer period) are well above that, and still let the window be painted between calls.
class InputBound {
 public:
  static constexpr uint64_t kMostBytes = 4096;
  static constexpr int32_t kMostMs = 50;

  // A call that begins when `taken` bytes have been read in all, at the tick `startTick`.
  InputBound(uint64_t taken, int32_t startTick) : takenAtStart_(taken), startTick_(startTick) {}

  // Whether that call has had its share once `taken` bytes have been read in all, at the tick `now`.
  bool Spent(uint64_t taken, int32_t now) const {
    return taken - takenAtStart_ >= kMostBytes || ElapsedMs(now, startTick_) >= kMostMs;
  }

 private:
  uint64_t takenAtStart_;
  int32_t startTick_;
};

}  // namespace lumark
