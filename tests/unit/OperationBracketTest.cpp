/*
 * Checks the bracket around a manual operation: ONS prepares the machine, carriage moves follow,
 * and OFF writes out what is queued, switches the drives off and appends the outcome to the status
 * line. The tests compare the exact blocks that reach the driver, so both bytes and write
 * boundaries matter. Waiting runs on the harness clock, which the replies are scheduled against.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Harness;

// The timer is off because its idle keep-alive could add bytes to the blocks compared below.
// Offsets and times are fixed since the expected bytes derive from them.
struct OperationBracket : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.GoOnline();
    h.state.Offsets = {3, 5};
    h.state.StepTimes = {1000, 1100, 2000, 2100, 3000, 3100};
    h.state.StrikeTimes = {5000, 3000, 1000, 1100};
  }
  Harness h;
};

TEST_F(OperationBracket, OpenMoveAndClose) {
  h.state.StepMode = 1;
  h.state.StatusLine = "Перемещение Курсора";
  h.program.bracket.ONS();
  EXPECT_EQ(h.state.StepMode, 0);
  EXPECT_EQ(h.state.StatusLine, "");
  h.program.carriage.MoveTo(150, 100, Strike::No);
  h.program.bracket.OFF(Wait::No);
  // Offsets 3 and 5 pack into 83 = 3 + 5 * 16, and the check is 83 + 5 = 88. Each register holds
  // 65535 minus its strike time, low byte first: 5000 gives 60535, sent as 119, 236, and the check
  // is their sum plus 5, modulo 256, which is 104. The move carries doubled coordinates, 300 and
  // 200.
  const std::vector<Bytes> expected = {
      {0, 0, 0, 0, 22, 83, 88},  // offsets, written at once
      {34, 175, 60,              // the 50 ms pause and the four registers, together
       64, 119, 236, 104, 65, 71, 244, 64, 66, 23, 252, 24, 67, 179, 251, 179},
      {18, 44, 1, 200, 0, 250, 97, 0, 0},  // the move waits for the closing write-out
  };
  EXPECT_EQ(h.driver.writes, expected);
  EXPECT_EQ(h.state.MotorsOn, 0);
  EXPECT_EQ(h.state.StatusLine, "\rОперация выполнена");
}

// ONS leaves even the status line uncleared without a machine, which is why OFF appends its error
// behind the old "x".
TEST_F(OperationBracket, OpeningWithoutAMachineChangesNothing) {
  h.state.LinkCode = link_code::kNoMachine;
  h.state.StepMode = 1;
  h.state.StatusLine = "x";
  h.state.SentX = 12;
  h.program.bracket.ONS();
  EXPECT_EQ(h.state.StepMode, 1);
  EXPECT_EQ(h.state.StatusLine, "x");
  EXPECT_EQ(h.state.SentX, 12);
  EXPECT_EQ(h.state.MotorsOn, 0);
  h.program.bracket.OFF(Wait::No);
  EXPECT_EQ(h.state.StatusLine, "x\rОшибка");
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST_F(OperationBracket, CloseReportsAFailedLink) {
  h.state.LinkCode = link_code::kNoData;
  h.program.bracket.OFF(Wait::No);
  EXPECT_EQ(h.state.StatusLine, "\rОшибка");
}

TEST_F(OperationBracket, CloseWaitsForTheMachineToCatchUp) {
  // Marks the strike times as already sent, so that the strike does not need to transmit them
  // first.
  h.state.SentTimes = h.state.StrikeTimes;
  h.program.carriage.MoveTo(1, 1, Strike::Yes);
  // The machine answers the status request 2 s later, when it has worked off the move.
  int64_t replyDueMs = -1;
  // The reply is scheduled from inside the write that carries the request, 144. It reports
  // position 2, 2, which is the dot 1, 1 in machine units.
  h.driver.onWrite = [&](const Bytes& block) {
    if (std::find(block.begin(), block.end(), 144) == block.end()) return;
    replyDueMs = h.platform.clock().NowMs() + 2000;
    h.driver.SendAt(replyDueMs, {100, 35, 6, 28, 55, 2, 0, 2, 0, 0, 255});
  };
  h.program.bracket.OFF(Wait::ForTheMachine);
  ASSERT_EQ(h.driver.writes.size(), 3u);
  EXPECT_EQ(h.driver.writes[1], (Bytes{0, 0, 0, 0, 144, 0, 0}));
  EXPECT_EQ(h.driver.writes[2], (Bytes{97, 0, 0}));  // drives off only after the answer
  EXPECT_GE(h.platform.clock().NowMs(), replyDueMs);
  EXPECT_LT(h.platform.clock().NowMs(), replyDueMs + 10);
  EXPECT_EQ(h.state.StatusLine, "\rОперация выполнена");
}

TEST_F(OperationBracket, CloseGivesUpWaitingAfterThirtySeconds) {
  // No reply is scheduled, so the wait runs to its limit. The drives must still be switched off
  // afterwards.
  h.program.bracket.OFF(Wait::ForTheMachine);
  EXPECT_GE(h.platform.clock().NowMs(), 30010);
  EXPECT_LT(h.platform.clock().NowMs(), 30100);
  EXPECT_EQ(h.driver.writes.back(), (Bytes{97, 0, 0}));
  EXPECT_EQ(h.state.StatusLine, "\rОперация выполнена");  // a missing answer alone is no failure
}

}  // namespace
}  // namespace lumark
