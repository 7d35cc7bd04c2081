#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "sim/WireTable.h"

namespace lumark::testing::wire {

// Commands as bytes on the wire, for tests that talk to a machine without the program.
// Their shapes and check bytes come from the machine's command table.

inline std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The command byte and its words, with the check byte where the command has one.
inline std::vector<uint8_t> WithWords(uint8_t command, std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes{command};
  for (uint16_t w : words)
    bytes.insert(bytes.end(), {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)});
  if (sim::FindCommand(command)->checked) bytes.push_back(sim::CheckOf(std::span(bytes).subspan(1)));
  return bytes;
}

inline std::vector<uint8_t> MoveX(uint16_t x) {
  return WithWords(sim::command::kMoveX, {x});
}
inline std::vector<uint8_t> MoveY(uint16_t y) {
  return WithWords(sim::command::kMoveY, {y});
}
inline std::vector<uint8_t> MoveXY(uint16_t x, uint16_t y) {
  return WithWords(sim::command::kMoveXY, {x, y});
}
inline std::vector<uint8_t> SetX(uint16_t x) {
  return WithWords(sim::command::kSetX, {x});
}
inline std::vector<uint8_t> SetY(uint16_t y) {
  return WithWords(sim::command::kSetY, {y});
}
inline std::vector<uint8_t> Offsets(uint8_t x, uint8_t y) {
  const auto b = static_cast<uint8_t>((x & 7) + 16 * (y & 7));
  return {sim::command::kOffsets, b, sim::CheckOf(std::span(&b, 1))};
}
inline std::vector<uint8_t> Strike() {
  return {sim::command::kStrike};
}
inline std::vector<uint8_t> Pause(uint16_t us) {
  return WithWords(sim::command::kPause, {static_cast<uint16_t>(65535 - us)});
}
inline std::vector<uint8_t> Register(int i, uint16_t us) {
  return WithWords(static_cast<uint8_t>(sim::command::kTimingRegister0 + i),
                   {static_cast<uint16_t>(65535 - us)});
}
inline std::vector<uint8_t> Number(uint8_t n) {
  return {sim::command::kMachineNumber, n};
}
inline std::vector<uint8_t> StatusRequest() {
  return {0, 0, 0, 0, sim::command::kStatusRequest, 0, 0};
}

}  // namespace lumark::testing::wire
