#pragma once

#include <cstdint>

namespace lumark {

// Elapsed milliseconds between two readings of the 32-bit tick counter: the absolute value of their
// 32-bit difference. The difference wraps as the counter does (every 49.7 days), so a job that runs
// across the wrap keeps measuring correctly.
inline int32_t ElapsedMs(int32_t now, int32_t then) {
  const auto difference = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
  if (difference == INT32_MIN) return INT32_MAX;
  return difference < 0 ? -difference : difference;
}

}  // namespace lumark
