/*
 * Checks what carriage moves, strikes and point settings send to the machine, byte by byte, and
 * what they leave in the state and the drawn cursor. MoveTo compares the target with SentX and
 * SentY and queues only the axes that differ, while SetPoint writes both at once and leaves that
 * cache alone. In the expected commands a coordinate follows the command byte with its low byte
 * first, and the closing byte is the sum of the coordinate bytes plus 5, cut to 8 bits. Commands
 * 16, 17 and 18 move x, y or both, 20 and 21 set x and y, and 32 strikes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using N = ControlName;
using testing::Harness;

// An online machine whose timing registers already hold what every move wants, so that only
// moves and strikes reach the wire.
struct Carriage : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.GoOnline();
    // Three pairs of x and y intervals; a move copies one pair into StrikeTimes[2] and [3]. The
    // first pair is already there, so a move in the starting mode changes nothing.
    h.state.StepTimes = {1000, 1100, 2000, 2100, 3000, 3100};
    h.state.StrikeTimes = {5000, 3000, 1000, 1100};
    h.state.SentTimes = h.state.StrikeTimes;
  }
  // Everything the calls queued, written out.
  Bytes Sent() {
    h.program.out.Flush(10000);
    Bytes all = h.driver.Written();
    // Without this the next call would return the old bytes once more.
    h.driver.ClearRecord();
    return all;
  }
  Harness h;
};

TEST_F(Carriage, MoveCommandFollowsThePositionLastSent) {
  const struct {
    int32_t x, y;
    Bytes bytes;
  } walk[] = {
      {10, 5, {18, 20, 0, 10, 0, 35}},  // after RefData: both axes
      {12, 5, {16, 24, 0, 29}},         {12, 9, {17, 18, 0, 23}},
      {13, 10, {18, 26, 0, 20, 0, 51}}, {13, 10, {}},  // already there
  };
  h.program.commands.RefData(Timings::WithNextCommand);
  // Equal again after RefData, so that the first move has no timings to send and its bytes stand
  // alone.
  h.state.SentTimes = h.state.StrikeTimes;
  for (const auto& step : walk) {
    h.program.carriage.MoveTo(step.x, step.y, Strike::No);
    EXPECT_EQ(Sent(), step.bytes) << step.x << "," << step.y;
  }
}

TEST_F(Carriage, RefDataForcesATwoAxisMoveToTheSamePlace) {
  h.program.carriage.MoveTo(150, 100, Strike::No);
  Sent();
  h.program.commands.RefData(Timings::WithNextCommand);
  h.state.SentTimes = h.state.StrikeTimes;
  h.program.carriage.MoveTo(150, 100, Strike::No);
  // 150 doubles to 300 = 44 + 1 * 256 and 100 to 200; the closing byte is 44 + 1 + 200 + 0 + 5 =
  // 250.
  EXPECT_EQ(Sent(), (Bytes{18, 44, 1, 200, 0, 250}));
}

TEST_F(Carriage, StrikesOnlyForAToneByte) {
  const struct {
    int32_t color;
    bool strikes;
  } cases[] = {{-1, false}, {0, false}, {256, false}, {1, true}, {255, true}};
  for (const auto& c : cases) {
    // With the cache already at the target no move is queued, and the strike byte is all that can
    // appear.
    h.state.SentX = 0;
    h.state.SentY = 0;
    h.program.carriage.MoveTo(0, 0, StrikeFor(c.color));
    EXPECT_EQ(Sent(), c.strikes ? Bytes{32} : Bytes{}) << c.color;
  }
}

TEST_F(Carriage, StrikeAfterAMoveShareOneWrite) {
  // With y already at 0 each move needs only the four-byte x command; five queued bytes and four
  // more make nine.
  h.state.SentX = 0;
  h.state.SentY = 0;
  h.program.carriage.MoveTo(1, 0, Strike::Yes);  // 16, 2, 0, 7, 32: five bytes stay queued
  h.program.carriage.MoveTo(2, 0, Strike::Yes);  // the next move brings the queue above seven
  EXPECT_EQ(h.driver.writes, (std::vector<Bytes>{{16, 2, 0, 7, 32, 16, 4, 0, 9}}));
  EXPECT_EQ(h.program.out.OutCount(), 1);  // its strike waits for the next command
}

TEST_F(Carriage, StepIntervalsOfTheMode) {
  const struct {
    int16_t stepMode;
    bool restorePanel;
    int32_t x, y;
  } cases[] = {{0, false, 1000, 1100}, {1, false, 2000, 2100}, {1, true, 3000, 3100}, {0, true, 3000, 3100}};
  // From the second case on the carriage is already at (1, 1), so the intervals must be taken over
  // even when there is no way to go. A visible Sovmest picks the third pair whatever StepMode
  // says.
  for (const auto& c : cases) {
    h.state.StepMode = c.stepMode;
    h.window(N::Sovmest).visible = c.restorePanel;
    h.program.carriage.MoveTo(1, 1, Strike::No);
    EXPECT_EQ(h.state.StrikeTimes[2], c.x);
    EXPECT_EQ(h.state.StrikeTimes[3], c.y);
    EXPECT_EQ(h.state.SentTimes[2], c.x);  // sent with the move when it changed
  }
}

TEST_F(Carriage, DoubleDensityHalvesTheMachineUnits) {
  h.state.Qualy = 2;
  h.program.carriage.MoveTo(7, 3, Strike::No);
  // Coordinates go to the machine undoubled here: 7 stays 7, where the other tests get 2 * x.
  EXPECT_EQ(h.state.TargetX, 7);
  EXPECT_EQ(h.state.TargetY, 3);
  EXPECT_EQ(h.window.cursor[1].x1, 5);  // sketch pixel (3, 1): right arm starts 2 pixels off
  EXPECT_EQ(h.window.cursor[1].y1, 1);
}

TEST_F(Carriage, NegativeOrOfflineMoveTouchesNothing) {
  h.state.Xcur = 4;
  h.state.SentX = 8;
  h.program.carriage.MoveTo(-1, 0, Strike::Yes);
  h.state.LinkCode = link_code::kNoMachine;
  h.program.carriage.MoveTo(10, 10, Strike::Yes);
  EXPECT_EQ(h.state.Xcur, 4);
  EXPECT_EQ(h.state.SentX, 8);
  EXPECT_EQ(h.window.cursor[0].x1, 0);
  EXPECT_EQ(h.platform.yields, 0);
  // Back online before the flush, so that an empty record means nothing was queued.
  h.state.LinkCode = 0;
  EXPECT_EQ(Sent(), Bytes{});
}

TEST_F(Carriage, MoveYieldsOnce) {
  h.program.carriage.MoveTo(3, 3, Strike::No);
  EXPECT_EQ(h.platform.yields, 1);
}

TEST_F(Carriage, SetPointSendsYBeforeXAndWritesAtOnce) {
  h.state.SentX = 77;
  h.program.carriage.SetPoint(150, 100);
  // No flush is called before this check. Both commands leave in one write: 200 + 5 = 205 closes
  // the first, 44 + 1 + 5 = 50 the second.
  EXPECT_EQ(h.driver.writes, (std::vector<Bytes>{{21, 200, 0, 205, 20, 44, 1, 50}}));
  EXPECT_EQ(h.state.Xcur, 150);
  EXPECT_EQ(h.state.TargetY, 200);
  EXPECT_EQ(h.state.SentX, 77);  // the position cache is the moves' own
  EXPECT_EQ(h.window.cursor[3].y1, 102);
}

// Unlike MoveTo, which does nothing offline, SetPoint still takes over the position and draws the
// cursor.
TEST_F(Carriage, SetPointWithoutAMachineMovesOnlyTheCursor) {
  h.state.LinkCode = link_code::kNoMachine;
  h.program.carriage.SetPoint(20, 30);
  EXPECT_EQ(h.state.Xcur, 20);
  EXPECT_EQ(h.state.TargetX, 40);
  EXPECT_EQ(h.window.cursor[0].x1, 18);
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST_F(Carriage, CursorCrossIsNotClamped) {
  // The lines are left, right, up and down, each from 2 to 7 pixels off the centre; at the corner
  // the negative ends are kept.
  h.program.carriage.DrawCur(0, 0);
  const std::array<CursorLine, 4> expected{CursorLine{-2, 0, -7, 0}, CursorLine{2, 0, 7, 0},
                                           CursorLine{0, -2, 0, -7}, CursorLine{0, 2, 0, 7}};
  for (std::size_t i = 0; i < 4; ++i) {
    const CursorLine& line = h.window.cursor[i];
    EXPECT_EQ((std::array{line.x1, line.y1, line.x2, line.y2}),
              (std::array{expected[i].x1, expected[i].y1, expected[i].x2, expected[i].y2}))
        << i;
  }
}

TEST_F(Carriage, CursorAtDoubleDensityRoundsDown) {
  h.state.Qualy = 2;
  h.program.carriage.DrawCur(7, 3);  // pixel (3.5, 1.5)
  const CursorLine& left = h.window.cursor[0];
  // The centre becomes (3, 1), so the arm runs from 3 - 2 = 1 to 3 - 7 = -4. Cutting 3.5 - 7 =
  // -3.5 towards zero would give -3 instead.
  EXPECT_EQ((std::array{left.x1, left.y1, left.x2, left.y2}), (std::array{1, 1, -4, 1}));
  const CursorLine& up = h.window.cursor[2];
  EXPECT_EQ((std::array{up.x1, up.y1, up.x2, up.y2}), (std::array{3, -1, 3, -6}));
}

}  // namespace
}  // namespace lumark
