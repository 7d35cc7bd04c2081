#pragma once

#include <cstdint>

namespace lumark {

// The program's 16-bit truth values: True is -1, False is 0.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

inline constexpr int16_t Truth(bool b) {
  return b ? kTrue : kFalse;
}

}  // namespace lumark
