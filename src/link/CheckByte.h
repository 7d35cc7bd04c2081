#pragma once

#include <cstdint>
#include <span>

namespace lumark {

// The check byte of a command's data bytes (the command byte is not in it) and of the body of the
// machine's messages: their sum plus 5, modulo 256.
constexpr uint8_t CheckByte(std::span<const uint8_t> bytes) {
  uint8_t check = 5;
  for (uint8_t b : bytes)
    check = static_cast<uint8_t>(check + b);
  return check;
}

}  // namespace lumark
