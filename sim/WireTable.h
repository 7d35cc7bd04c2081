#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The machine's command table as the firmware reads it: which bytes are commands, what follows each
// and which end with a check byte. The virtual machine decodes by it and the tests cut the program's
// byte stream with it. The program builds its commands on its own (machine/CommandSet), so the
// virtual machine checks the program against this table rather than against the program's code.
namespace sim {

// What the data bytes after a command byte hold. Words go low byte first.
enum class CommandData : uint8_t {
  None,
  Byte,      // the offsets byte, the machine number
  Word,      // a position in machine units
  TimeWord,  // 65535 - microseconds
  TwoWords,  // X, then Y
};

constexpr std::size_t DataBytes(CommandData data) {
  switch (data) {
    case CommandData::None:
      return 0;
    case CommandData::Byte:
      return 1;
    case CommandData::Word:
    case CommandData::TimeWord:
      return 2;
    case CommandData::TwoWords:
      return 4;
  }
  return 0;
}

// One row of the table: the codes first..last (one code for most commands) share their shape.
struct CommandInfo {
  uint8_t first = 0;
  uint8_t last = 0;
  CommandData data = CommandData::None;
  bool checked = false;
  std::string_view name;

  constexpr std::size_t DataBytes() const { return sim::DataBytes(data); }
};

namespace command {
inline constexpr uint8_t kFiller = 0;
inline constexpr uint8_t kMoveX = 16;
inline constexpr uint8_t kMoveY = 17;
inline constexpr uint8_t kMoveXY = 18;
inline constexpr uint8_t kSetX = 20;
inline constexpr uint8_t kSetY = 21;
inline constexpr uint8_t kOffsets = 22;
inline constexpr uint8_t kStrike = 32;
inline constexpr uint8_t kPause = 34;
inline constexpr uint8_t kTimingRegister0 = 64;  // 64..67: registers 0..3
inline constexpr uint8_t kTimingRegister3 = 67;
inline constexpr uint8_t kMachineNumber = 70;
inline constexpr uint8_t kCoilOff = 80;
inline constexpr uint8_t kCoilOn = 81;
inline constexpr uint8_t kRelease = 96;
inline constexpr uint8_t kDrivesOff = 97;
inline constexpr uint8_t kStatusRequest = 144;
inline constexpr uint8_t kResync = 240;  // 240..247: the identification and resynchronisation bytes
inline constexpr uint8_t kIdentificationLast = 247;
}  // namespace command

// Every command the machine takes, in order of code. A byte found in no row is no command: the
// firmware rejects it.
inline constexpr std::array<CommandInfo, 17> kCommandTable{{
    {command::kFiller, command::kFiller, CommandData::None, false, "filler"},
    {command::kMoveX, command::kMoveX, CommandData::Word, true, "move X"},
    {command::kMoveY, command::kMoveY, CommandData::Word, true, "move Y"},
    {command::kMoveXY, command::kMoveXY, CommandData::TwoWords, true, "move X and Y"},
    {command::kSetX, command::kSetX, CommandData::Word, true, "set X"},
    {command::kSetY, command::kSetY, CommandData::Word, true, "set Y"},
    {command::kOffsets, command::kOffsets, CommandData::Byte, true, "offsets"},
    {command::kStrike, command::kStrike, CommandData::None, false, "strike"},
    {command::kPause, command::kPause, CommandData::TimeWord, false, "pause"},
    {command::kTimingRegister0, command::kTimingRegister3, CommandData::TimeWord, true, "timing register"},
    {command::kMachineNumber, command::kMachineNumber, CommandData::Byte, false, "machine number"},
    {command::kCoilOff, command::kCoilOff, CommandData::None, false, "coil off"},
    {command::kCoilOn, command::kCoilOn, CommandData::None, false, "coil on"},
    {command::kRelease, command::kRelease, CommandData::None, false, "release"},
    {command::kDrivesOff, command::kDrivesOff, CommandData::None, false, "drives off"},
    {command::kStatusRequest, command::kStatusRequest, CommandData::None, false, "status request"},
    {command::kResync, command::kIdentificationLast, CommandData::None, false, "identification"},
}};

// The row of `code`; nullptr when the machine knows no such command.
const CommandInfo* FindCommand(uint8_t code);

// The check byte over the data bytes of a command (the command byte is not in it), and over the
// body of the machine's strike report: their sum plus 5, modulo 256.
uint8_t CheckOf(std::span<const uint8_t> data);

}  // namespace sim
