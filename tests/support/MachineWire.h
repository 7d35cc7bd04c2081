#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lumark::testing::wire {

// Commands as bytes on the wire, for tests that talk to a machine without the program.
// Words go low byte first; the check byte is the sum of the data bytes plus 5.

inline std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::vector<uint8_t> WithWords(uint8_t command, std::initializer_list<uint16_t> words, bool checked) {
  std::vector<uint8_t> bytes{command};
  unsigned sum = 5;
  for (uint16_t w : words) {
    for (uint8_t b : {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)}) {
      bytes.push_back(b);
      sum += b;
    }
  }
  if (checked) bytes.push_back(static_cast<uint8_t>(sum));
  return bytes;
}

inline std::vector<uint8_t> MoveX(uint16_t x) {
  return WithWords(16, {x}, true);
}
inline std::vector<uint8_t> MoveY(uint16_t y) {
  return WithWords(17, {y}, true);
}
inline std::vector<uint8_t> MoveXY(uint16_t x, uint16_t y) {
  return WithWords(18, {x, y}, true);
}
inline std::vector<uint8_t> SetX(uint16_t x) {
  return WithWords(20, {x}, true);
}
inline std::vector<uint8_t> SetY(uint16_t y) {
  return WithWords(21, {y}, true);
}
inline std::vector<uint8_t> Offsets(uint8_t x, uint8_t y) {
  const auto b = static_cast<uint8_t>((x & 7) + 16 * (y & 7));
  return {22, b, static_cast<uint8_t>(b + 5)};
}
inline std::vector<uint8_t> Strike() {
  return {32};
}
inline std::vector<uint8_t> Pause(uint16_t us) {
  return WithWords(34, {static_cast<uint16_t>(65535 - us)}, false);
}
inline std::vector<uint8_t> Register(int i, uint16_t us) {
  return WithWords(static_cast<uint8_t>(64 + i), {static_cast<uint16_t>(65535 - us)}, true);
}
inline std::vector<uint8_t> Number(uint8_t n) {
  return {70, n};
}
inline std::vector<uint8_t> StatusRequest() {
  return {0, 0, 0, 0, 144, 0, 0};
}

}  // namespace lumark::testing::wire
