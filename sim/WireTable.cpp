#include "sim/WireTable.h"

namespace sim {

namespace {

constexpr uint8_t kNoRow = 0xFF;

// A code in two rows would have two shapes.
constexpr bool RowsAscendApart() {
  for (std::size_t row = 0; row < kCommandTable.size(); ++row) {
    if (kCommandTable[row].first > kCommandTable[row].last) return false;
    if (row > 0 && kCommandTable[row].first <= kCommandTable[row - 1].last) return false;
  }
  return true;
}
static_assert(RowsAscendApart());

// The row of every byte value, so that the firmware finds a command without searching the table.
constexpr std::array<uint8_t, 256> RowsByCode() {
  std::array<uint8_t, 256> rows{};
  rows.fill(kNoRow);
  for (std::size_t row = 0; row < kCommandTable.size(); ++row)
    for (unsigned code = kCommandTable[row].first; code <= kCommandTable[row].last; ++code)
      rows[code] = static_cast<uint8_t>(row);
  return rows;
}

constexpr std::array<uint8_t, 256> kRowsByCode = RowsByCode();

}  // namespace

const CommandInfo* FindCommand(uint8_t code) {
  const uint8_t row = kRowsByCode[code];
  return row == kNoRow ? nullptr : &kCommandTable[row];
}

uint8_t CheckOf(std::span<const uint8_t> data) {
  unsigned sum = 5;
  for (uint8_t b : data)
    sum += b;
  return static_cast<uint8_t>(sum);
}

}  // namespace sim
