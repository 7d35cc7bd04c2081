#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lumark::testing {

// One command of the program's byte stream: the command byte and the data bytes after it (the check
// byte, where the command has one, is left out).
struct WireCommand {
  uint8_t code = 0;
  std::vector<uint8_t> data;
  friend bool operator==(const WireCommand&, const WireCommand&) = default;
};

// Cuts a byte stream into its commands. Fillers (0) are commands too; a byte that is no command
// stands alone.
std::vector<WireCommand> ParseCommands(std::span<const uint8_t> bytes);

// A carriage position in machine units.
struct MachinePoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const MachinePoint&, const MachinePoint&) = default;
};

// Where the carriage is sent by each move command of the stream (16, 17, 18), in order, starting
// from `from`: a one-axis move keeps the other coordinate.
std::vector<MachinePoint> MoveTargets(std::span<const uint8_t> bytes, MachinePoint from = {});

}  // namespace lumark::testing
