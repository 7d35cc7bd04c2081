/*
 * Turns machine commands into bytes and hands them to the shared output buffer. Moves and position
 * settings pass through QueueMotion and QueueChecked; a strike first runs Stan_Ref_Conf, so that
 * its time is queued ahead of the strike byte. SentTimes in the shared State keeps unchanged
 * timing registers from being queued again, so RefData has to run once the machine may have lost
 * them.
 */
#include "machine/CommandSet.h"

#include <array>
#include <span>

#include "core/NumberText.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "link/CheckByte.h"
#include "link/OutputBuffer.h"

namespace lumark {

namespace {

constexpr uint8_t kMoveX = 16;
constexpr uint8_t kMoveY = 17;
constexpr uint8_t kMoveXY = 18;
constexpr uint8_t kSetX = 20;
constexpr uint8_t kSetY = 21;
constexpr uint8_t kOffsets = 22;
constexpr uint8_t kStrike = 32;
constexpr uint8_t kPause = 34;
constexpr uint8_t kTimingRegister0 = 64;
constexpr uint8_t kDrivesOff = 97;

// Times travel as 65535 - microseconds.
constexpr int32_t TimeWord(int32_t microseconds) {
  // Only 0 to 65535 fits the 16-bit word: 1000 gives 64535, sent as bytes 23 and 252.
  return 65535 - microseconds;
}

constexpr uint8_t LowByte(int32_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
constexpr uint8_t HighByte(int32_t word) {
  return static_cast<uint8_t>((word >> 8) & 0xFF);
}

}  // namespace

void CommandSet::Queue(uint8_t byte) {
  out_.SendByte(byte, OutputBuffer::kTimeWait);
}

void CommandSet::FlushCommand() {
  out_.FlushIfFull(OutputBuffer::kTimeWait);
}

void CommandSet::QueueChecked(uint8_t command, std::initializer_list<int32_t> words) {
  // At most two words: the command byte, their bytes low first, and the check over those bytes.
  std::array<uint8_t, 6> bytes{command};
  std::size_t size = 1;
  for (const int32_t word : words) {
    bytes[size++] = LowByte(word);
    bytes[size++] = HighByte(word);
  }
  // The check leaves out the command byte: a move to X 300 is 16, 44, 1 and the check over 44 and
  // 1.
  bytes[size] = CheckByte(std::span<const uint8_t>(bytes).subspan(1, size - 1));
  out_.SendCommand(std::span<const uint8_t>(bytes).first(size + 1));
}

void CommandSet::QueueMotion(uint8_t command, std::initializer_list<int32_t> words) {
  state_.MotorsOn = 1;
  QueueChecked(command, words);
  FlushCommand();
}

void CommandSet::Stan_Mov_X(int32_t Value) {
  QueueMotion(kMoveX, {Value});
}

void CommandSet::Stan_Mov_Y(int32_t Value) {
  QueueMotion(kMoveY, {Value});
}

void CommandSet::Stan_Mov_XY(int32_t ValueX, int32_t ValueY) {
  QueueMotion(kMoveXY, {ValueX, ValueY});
}

void CommandSet::Stan_Set_X(int32_t Value) {
  QueueMotion(kSetX, {Value});
}

void CommandSet::Stan_Set_Y(int32_t Value) {
  QueueMotion(kSetY, {Value});
}

void CommandSet::Stan_Ref_Sm() {
  State& s = state_;
  s.MotorsOn = 1;
  // Bits 0..2 the X offset, bits 4..6 the Y offset.
  const auto offsets = static_cast<uint8_t>((s.Offsets[0] & 7) + 16 * (s.Offsets[1] & 7));
  for (int i = 0; i < 4; ++i)
    Queue(0);
  const std::array<uint8_t, 3> command{kOffsets, offsets, CheckByte(std::array{offsets})};
  out_.SendCommand(command);
  out_.Flush(OutputBuffer::kTimeWait);
  // Tested after the flush, so a link lost during the write-out leaves the old caption.
  if (s.LinkCode == link_code::kOnline) {
    window_(ControlName::Smtext).caption = "Смещения:   X =" + NumStr(static_cast<double>(s.Offsets[0])) +
                                           "      Y =" + NumStr(static_cast<double>(s.Offsets[1]));
  }
}

void CommandSet::Stan_Ref_Conf() {
  State& s = state_;
  for (std::size_t i = 0; i < s.StrikeTimes.size(); ++i) {
    if (s.SentTimes[i] == s.StrikeTimes[i]) continue;
    // Noted before queueing: should RefData run during a write-out in there, its -1 survives and
    // the register goes out again next time.
    s.SentTimes[i] = s.StrikeTimes[i];
    QueueChecked(static_cast<uint8_t>(kTimingRegister0 + i), {TimeWord(s.StrikeTimes[i])});
  }
  FlushCommand();
}

void CommandSet::Stan_Ydar(int32_t strikeUs, uint8_t RET) {
  state_.StrikeTimes[0] = strikeUs;
  Stan_Ref_Conf();
  Queue(static_cast<uint8_t>(kStrike + RET));
  // Taken before FlushCommand, whose write-out may let other bytes in behind the strike.
  lastStrikeByte_ = out_.Queued();
  ++strikesQueued_;
  FlushCommand();
}

void CommandSet::Stan_Power_Off() {
  state_.MotorsOn = 0;
  Queue(kDrivesOff);
}

void CommandSet::RefData(Timings when) {
  State& s = state_;
  // MoveTo's targets are never negative, so -1 differs from both and the next move names both
  // axes.
  s.SentX = -1;
  s.SentY = -1;
  s.SentTimes.fill(-1);
  if (when == Timings::Now) Stan_Ref_Conf();
}

void CommandSet::QueuePause(int32_t Microseconds) {
  const int32_t word = TimeWord(Microseconds);
  const std::array<uint8_t, 3> command{kPause, LowByte(word), HighByte(word)};
  out_.SendCommand(command);
}

}  // namespace lumark
