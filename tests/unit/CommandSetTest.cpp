/*
 * Checks the exact bytes the machine commands put on the wire and the state they leave behind. A
 * Harness records each block the program writes to its driver, and the helper splits a command's
 * effect into blocks it flushed itself and bytes still queued. The tests go online before they
 * expect bytes, since offline commands update state only. A timing register goes out only when its
 * value differs from the one remembered as sent, so several cases set that memory first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using Blocks = std::vector<Bytes>;
using testing::Harness;

// What one command leaves on the wire: the blocks its own flushes wrote, and what stays queued.
struct Outcome {
  Blocks written;
  Bytes queued;
};

// The recorded blocks are copied before the record is cleared, then the remainder is forced out so
// the queue can be read as one block. Blocks recorded before the call count as written too, so a
// caller that checks written must start with an empty record.
Outcome RunCommand(Harness& h, const std::function<void(Program&)>& command) {
  command(h.program);
  Outcome outcome{h.driver.writes, {}};
  h.driver.ClearRecord();
  h.program.out.Flush(10000);
  if (!h.driver.writes.empty()) outcome.queued = h.driver.writes.front();
  return outcome;
}

// Words go out low byte first: 300 = 0x012C gives 44, 1. Where a check byte follows, it is the sum
// of the data bytes plus 5, cut to 8 bits, without the command byte: 44 + 1 + 5 = 50, and 255 +
// 255 + 5 = 515 leaves 3. The pause carries no check byte.
TEST(CommandSet, BytesOnTheWire) {
  const struct {
    const char* name;
    std::function<void(Program&)> command;
    Blocks written;
    Bytes queued;
  } cases[] = {
      {"move X to 300", [](Program& p) { p.commands.Stan_Mov_X(300); }, {}, {16, 44, 1, 50}},
      {"move Y to 300", [](Program& p) { p.commands.Stan_Mov_Y(300); }, {}, {17, 44, 1, 50}},
      {"move to (300, 200)",
       [](Program& p) { p.commands.Stan_Mov_XY(300, 200); },
       {},
       {18, 44, 1, 200, 0, 250}},
      {"set X 300", [](Program& p) { p.commands.Stan_Set_X(300); }, {}, {20, 44, 1, 50}},
      {"set Y 65535", [](Program& p) { p.commands.Stan_Set_Y(65535); }, {}, {21, 255, 255, 3}},
      {"a position beyond 16 bits goes out as its low 16 bits",
       [](Program& p) { p.commands.Stan_Mov_X(65536 + 300); },
       {},
       {16, 44, 1, 50}},
      {"offsets X 3, Y 5, written at once",
       [](Program& p) {
         // Y goes into the upper half of the byte and X into the lower: 5 * 16 + 3 = 83, with
         // check byte 88.
         p.state.Offsets = {3, 5};
         p.commands.Stan_Ref_Sm();
       },
       {{0, 0, 0, 0, 22, 83, 88}},
       {}},
      {"offsets keep three bits each",
       [](Program& p) {
         // Y = 15 loses its fourth bit and becomes 7, so the byte is 7 * 16 + 7 = 119.
         p.state.Offsets = {7, 15};
         p.commands.Stan_Ref_Sm();
       },
       {{0, 0, 0, 0, 22, 119, 124}},
       {}},
      {"pause of 50,000 us", [](Program& p) { p.commands.QueuePause(50000); }, {}, {34, 175, 60}},
      {"strike time 5000 us into register 0, then the strike",
       [](Program& p) {
         // -1 equals no strike time, which forces register 0 out. Times travel as 65535 minus the
         // value: 65535 - 5000 = 60535 = 0xEC77, sent as 119, 236.
         p.state.SentTimes = {-1, 0, 0, 0};
         p.commands.Stan_Ydar(5000, 0);
       },
       {},
       {64, 119, 236, 104, 32}},
      {"strike with register 0 already at 5000: the strike byte alone",
       [](Program& p) {
         p.state.SentTimes = {5000, 0, 0, 0};
         p.commands.Stan_Ydar(5000, 0);
       },
       {},
       {32}},
      {"a timing value beyond 65535 us goes out as its low 16 bits",
       [](Program& p) {
         p.state.SentTimes = {-1, 0, 0, 0};
         // 65535 - 70000 = -4465, whose low 16 bits are 61071 = 0xEE8F, sent as 143, 238.
         p.state.StrikeTimes[0] = 70000;
         p.commands.Stan_Ref_Conf();
       },
       {},
       {64, 143, 238, 130}},
      {"all four registers after RefData, written at once",
       [](Program& p) {
         // Each register takes four bytes, so all four make 16, enough for the closing flush; a
         // single register stays queued.
         p.state.StrikeTimes = {5000, 3000, 1000, 2000};
         p.commands.RefData(Timings::Now);
       },
       {{64, 119, 236, 104, 65, 71, 244, 64, 66, 23, 252, 24, 67, 47, 248, 44}},
       {}},
      {"registers unchanged: nothing", [](Program& p) { p.commands.Stan_Ref_Conf(); }, {}, {}},
      {"drives off, not flushed", [](Program& p) { p.commands.Stan_Power_Off(); }, {}, {97}},
      {"word -1", [](Program& p) { p.out.SendWord(-1); }, {}, {255, 255}},
      {"word 65536", [](Program& p) { p.out.SendWord(65536); }, {}, {0, 0}},
      {"word 15535", [](Program& p) { p.out.SendWord(15535); }, {}, {175, 60}},
  };
  for (const auto& c : cases) {
    // A new harness for each case keeps remembered times and queued bytes from leaking into the
    // next.
    Harness h;
    h.GoOnline();
    const Outcome outcome = RunCommand(h, c.command);
    EXPECT_EQ(outcome.written, c.written) << c.name;
    EXPECT_EQ(outcome.queued, c.queued) << c.name;
  }
}

TEST(CommandSet, TimingRegistersGoOutOnlyWhenChanged) {
  Harness h;
  h.GoOnline();
  h.state.StrikeTimes = {5000, 3000, 1000, 2000};
  h.program.commands.RefData(Timings::WithNextCommand);
  EXPECT_TRUE(h.driver.writes.empty());  // RefData(Timings::WithNextCommand) forgets, sends nothing
  EXPECT_EQ(h.state.SentX, -1);
  EXPECT_EQ(h.state.SentY, -1);
  h.program.commands.Stan_Ref_Conf();
  ASSERT_EQ(h.driver.writes.size(), 1u);
  EXPECT_EQ(h.driver.writes[0].size(), 16u);
  EXPECT_EQ(h.state.SentTimes, h.state.StrikeTimes);

  h.state.StrikeTimes[3] = 2500;  // 63035 = 0xF63B
  // The record still holds the 16-byte block from above, so outcome.written is not empty here and
  // only the queue is compared.
  const Outcome outcome = RunCommand(h, [](Program& p) { p.commands.Stan_Ref_Conf(); });
  EXPECT_EQ(outcome.queued, (Bytes{67, 59, 246, 54}));
}

// Four and eight bytes lie on either side of the limit: the flush acts once more than 7 bytes are
// queued.
TEST(CommandSet, ClosingFlushWritesOnlyAFullCommandBlock) {
  for (int already : {4, 8}) {
    Harness h;
    h.GoOnline();
    for (int i = 0; i < already; ++i)
      h.program.out.SendByte(static_cast<uint8_t>(i), 10000);
    h.program.commands.Stan_Ref_Conf();  // nothing changed: only its FlushIfFull
    EXPECT_EQ(h.driver.writes.size(), already > 7 ? 1u : 0u) << already;
  }
}

TEST(CommandSet, DriveStateFollowsTheCommands) {
  Harness h;
  h.GoOnline();
  const std::function<void(Program&)> drivesOn[] = {
      [](Program& p) { p.commands.Stan_Mov_X(1); },     [](Program& p) { p.commands.Stan_Mov_Y(1); },
      [](Program& p) { p.commands.Stan_Mov_XY(1, 1); }, [](Program& p) { p.commands.Stan_Set_X(1); },
      [](Program& p) { p.commands.Stan_Set_Y(1); },     [](Program& p) { p.commands.Stan_Ref_Sm(); },
  };
  for (const auto& command : drivesOn) {
    // Switching off before each command proves that this very command turned the drives on, not an
    // earlier one.
    h.program.commands.Stan_Power_Off();
    EXPECT_EQ(h.state.MotorsOn, 0);
    command(h.program);
    EXPECT_EQ(h.state.MotorsOn, 1);
  }
}

TEST(CommandSet, OffsetsCaptionOnlyWhileOnline) {
  Harness h;
  h.state.Offsets = {3, 5};
  h.program.commands.Stan_Ref_Sm();
  EXPECT_EQ(h.window(ControlName::Smtext).caption, "Смещения:");
  h.GoOnline();
  h.program.commands.Stan_Ref_Sm();
  EXPECT_EQ(h.window(ControlName::Smtext).caption, "Смещения:   X = 3      Y = 5");
}

TEST(CommandSet, OfflineCommandsChangeStateButSendNothing) {
  Harness h;  // no machine
  h.state.StrikeTimes = {5000, 3000, 1000, 2000};
  h.program.commands.RefData(Timings::Now);
  h.program.commands.Stan_Ydar(4000, 0);
  h.program.commands.Stan_Mov_XY(10, 10);
  EXPECT_TRUE(h.driver.writes.empty());
  EXPECT_EQ(h.program.out.OutCount(), 0);
  EXPECT_EQ(h.state.StrikeTimes[0], 4000);
  // The time is remembered as sent even though no byte left.
  EXPECT_EQ(h.state.SentTimes[0], 4000);
  EXPECT_EQ(h.state.MotorsOn, 1);
}

}  // namespace
}  // namespace lumark
