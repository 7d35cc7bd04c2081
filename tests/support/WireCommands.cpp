/*
 * Cuts a byte stream into commands by the shapes in the machine's command table, and follows the
 * move commands to list the points they lead to. The stream has to begin on a command byte, since
 * nothing in it marks where a command starts.
 */
#include "support/WireCommands.h"

#include <algorithm>

#include "sim/WireTable.h"

namespace lumark::testing {

namespace {

// The shape of a byte that is no command: it stands alone.
constexpr sim::CommandInfo kNoCommand{};

const sim::CommandInfo& ShapeOf(uint8_t code) {
  const sim::CommandInfo* info = sim::FindCommand(code);
  return info != nullptr ? *info : kNoCommand;
}

// Low byte first: 0x34, 0x12 gives 0x1234. The caller makes sure both bytes are there.
int32_t Word(const std::vector<uint8_t>& data, std::size_t at) {
  return data[at] | (data[at + 1] << 8);
}

}  // namespace

std::vector<WireCommand> ParseCommands(std::span<const uint8_t> bytes) {
  std::vector<WireCommand> commands;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const sim::CommandInfo& shape = ShapeOf(bytes[i]);
    WireCommand command{bytes[i], {}};
    // A command cut off by the end of the stream keeps the data it has, so only the last one can
    // be short.
    const std::size_t end = std::min(bytes.size(), i + 1 + shape.DataBytes());
    command.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i + 1),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
    commands.push_back(std::move(command));
    // The check byte is stepped over without being compared or kept.
    i = end + (shape.checked ? 1 : 0);
  }
  return commands;
}

std::vector<MachinePoint> MoveTargets(std::span<const uint8_t> bytes, MachinePoint from) {
  std::vector<MachinePoint> targets;
  MachinePoint at = from;
  for (const WireCommand& c : ParseCommands(bytes)) {
    if (c.data.size() < ShapeOf(c.code).DataBytes()) break;  // cut off at the end of the stream
    switch (c.code) {
      case sim::command::kMoveX:
        at.x = Word(c.data, 0);
        break;
      case sim::command::kMoveY:
        at.y = Word(c.data, 0);
        break;
      case sim::command::kMoveXY:
        at = {Word(c.data, 0), Word(c.data, 2)};
        break;
      default:
        // Continues the for loop, so a command that is not a move adds no target.
        continue;
    }
    targets.push_back(at);
  }
  return targets;
}

}  // namespace lumark::testing
