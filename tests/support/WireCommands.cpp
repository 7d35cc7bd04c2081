#include "support/WireCommands.h"

#include <algorithm>

namespace lumark::testing {

namespace {

struct Shape {
  std::size_t dataBytes = 0;
  bool checked = false;
};

Shape ShapeOf(uint8_t code) {
  switch (code) {
    case 16:  // move X
    case 17:  // move Y
    case 20:  // set X
    case 21:  // set Y
    case 64:  // timing registers
    case 65:
    case 66:
    case 67:
      return {2, true};
    case 18:  // move X and Y
      return {4, true};
    case 22:  // offsets
      return {1, true};
    case 34:  // pause
      return {2, false};
    case 70:  // machine number
      return {1, false};
    default:
      return {0, false};
  }
}

int32_t Word(const std::vector<uint8_t>& data, std::size_t at) {
  return data[at] | (data[at + 1] << 8);
}

}  // namespace

std::vector<WireCommand> ParseCommands(std::span<const uint8_t> bytes) {
  std::vector<WireCommand> commands;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Shape shape = ShapeOf(bytes[i]);
    WireCommand command{bytes[i], {}};
    const std::size_t end = std::min(bytes.size(), i + 1 + shape.dataBytes);
    command.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i + 1),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
    commands.push_back(std::move(command));
    i = end + (shape.checked ? 1 : 0);
  }
  return commands;
}

std::vector<MachinePoint> MoveTargets(std::span<const uint8_t> bytes, MachinePoint from) {
  std::vector<MachinePoint> targets;
  MachinePoint at = from;
  for (const WireCommand& c : ParseCommands(bytes)) {
    if (c.data.size() < ShapeOf(c.code).dataBytes) break;  // cut off at the end of the stream
    if (c.code == 16) at.x = Word(c.data, 0);
    if (c.code == 17) at.y = Word(c.data, 0);
    if (c.code == 18) at = {Word(c.data, 0), Word(c.data, 2)};
    if (c.code >= 16 && c.code <= 18) targets.push_back(at);
  }
  return targets;
}

}  // namespace lumark::testing
