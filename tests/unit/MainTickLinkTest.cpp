/*
 * Checks both directions of the link that the main tick looks after: the blocks it writes to an
 * idle machine and its handling of the machine's messages. GoOnline sets up the link, then either
 * the simulated clock fires the ticks or a test calls Main directly. The scripted driver records
 * the writes and supplies the messages.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Harness;

TEST(MainTickLink, IdleMachineIsKeptBusy) {
  const struct {
    uint8_t motorsOn;
    Bytes block;
  } cases[] = {
      {0, {97, 0}},
      {1, {64, 119, 236, 104, 65, 71, 244, 64, 66, 23, 252, 24, 67, 179, 251, 179}},
  };
  for (const auto& c : cases) {
    Harness h;
    h.GoOnline();
    h.state.MotorsOn = c.motorsOn;
    h.state.StrikeTimes = {5000, 3000, 1000, 1100};
    // The times count as already sent, yet with the motors on the block still carries all four.
    h.state.SentTimes = h.state.StrikeTimes;
    h.platform.RunFor(400);
    EXPECT_TRUE(h.driver.writes.empty());
    // The tick at 500 ms finds the link idle once its own 1 ms look for messages has passed.
    h.platform.RunFor(200);
    EXPECT_EQ(h.driver.writes, std::vector<Bytes>{c.block}) << int(c.motorsOn);
    EXPECT_GT(h.state.LastTxTick, 500);
    EXPECT_LT(h.state.LastTxTick, 600);
    EXPECT_EQ(h.state.SentX, c.motorsOn == 1 ? -1 : 0);
  }
}

TEST(MainTickLink, KeepAliveComesAboutEveryHalfSecond) {
  Harness h;
  h.GoOnline();
  h.platform.RunFor(3000);
  // The sends fall at 500, 1100, 1700, 2300 and 2900 ms.
  ASSERT_EQ(h.driver.writes.size(), 5u);  // one every sixth tick
  EXPECT_EQ(h.driver.writes.back(), (Bytes{97, 0}));
}

TEST(MainTickLink, NoKeepAliveWithoutAMachine) {
  Harness h;
  h.platform.RunFor(3000);
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST(MainTickLink, TickDrawsTheCursorAndTakesInTheMachinesMessages) {
  Harness h;
  h.GoOnline();
  h.state.W = 200;
  h.state.H = 200;
  h.state.Tones.assign(200 * 200 + 1, 255);
  h.state.Pending.assign(200 * 200 + 1, 3);
  h.state.Xcur = 40;
  h.state.Ycur = 30;
  // A strike report for x = 44 + 1 * 256 = 300 and y = 200, with check byte 44 + 1 + 200 + 5 =
  // 250. Halved, that is dot (150, 100), whose Pending entry drops to 0.
  h.driver.Send({101, 44, 1, 200, 0, 250});
  h.program.tick.Main();
  EXPECT_EQ(h.window.cursor[1].x1, 42);
  EXPECT_EQ(h.window.cursor[1].y1, 30);
  EXPECT_EQ(h.state.Pending[150 + 100 * 200], 0);
}

TEST(MainTickLink, MachineFailureMessageIsReported) {
  Harness h;
  h.GoOnline();
  h.driver.Send({4});
  h.program.tick.Main();
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(h.window.message.text, "\r\rОшибка  51\rСбой процессора");
}

}  // namespace
}  // namespace lumark
