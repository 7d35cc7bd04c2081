#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

// An operation found stopped after its close says it failed, once, whatever its close said.
TEST_F(OperationBracket, AStopAfterTheCloseTurnsTheOutcomeIntoAFailure) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"Удар\rОперация выполнена", "Удар\rОшибка"},
      {"Удар\rОшибка", "Удар\rОшибка"},
      {"", "\rОшибка"},
  };
  for (const auto& c : cases) {
    h.state.StatusLine = c.before;
    h.program.bracket.Stopped();
    EXPECT_EQ(h.state.StatusLine, c.after) << c.before;
  }
}

// The answer to the status request: the machine at (1, 1), its number 0 (the one it was given).
const Bytes kAnswer = {100, 35, 6, 28, 55, 2, 0, 2, 0, 0, 0};
const Bytes kStatusRequest = {0, 0, 0, 0, 144, 0, 0};

TEST_F(OperationBracket, CloseWaitsForTheMachineToCatchUp) {
  // Inside the job the wait holds the window; the operator's waits ask again after a second without
  // an answer, and the answer that comes is the first one's.
  const struct {
    Wait wait;
    std::vector<Bytes> afterTheMove;
  } cases[] = {
      {Wait::InsideTheJob, {kStatusRequest, {97, 0, 0}}},
      {Wait::ForTheMachine, {kStatusRequest, kStatusRequest, {97, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.wait));
    Harness run;
    run.platform.SetTimer(nullptr);
    run.GoOnline();
    run.state.StrikeTimes = {5000, 3000, 1000, 1100};
    run.state.SentTimes = run.state.StrikeTimes;
    run.program.carriage.MoveTo(1, 1, Strike::Yes);
    // The machine answers the first status request 2 s later, when it has worked off the move.
    int64_t replyDueMs = -1;
    run.driver.onWrite = [&](const Bytes& block) {
      if (std::find(block.begin(), block.end(), 144) == block.end() || replyDueMs >= 0) return;
      replyDueMs = run.platform.clock().NowMs() + 2000;
      run.driver.SendAt(replyDueMs, kAnswer);
    };
    run.program.bracket.OFF(c.wait);
    const std::vector<Bytes>& writes = run.driver.writes;
    ASSERT_GT(writes.size(), c.afterTheMove.size());
    const auto firstAfter = writes.end() - static_cast<std::ptrdiff_t>(c.afterTheMove.size());
    EXPECT_EQ(std::prev(firstAfter)->front(), 18) << "the move and the strike";
    EXPECT_EQ(std::vector<Bytes>(firstAfter, writes.end()), c.afterTheMove);  // drives off after the answer
    EXPECT_GE(run.platform.clock().NowMs(), replyDueMs);
    EXPECT_LT(run.platform.clock().NowMs(), replyDueMs + 10);
    EXPECT_EQ(run.state.StatusLine, "\rОперация выполнена");
    EXPECT_EQ(run.state.LinkCode, link_code::kOnline);
  }
}

TEST_F(OperationBracket, CloseGivesUpWaitingAfterThirtySeconds) {
  const struct {
    Wait wait;
    int requests;  // the operator's wait asks again after 1, 3, 7, 15 and 23 s
  } cases[] = {{Wait::InsideTheJob, 1}, {Wait::ForTheMachine, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.wait));
    Harness run;
    run.platform.SetTimer(nullptr);
    run.GoOnline();
    run.program.bracket.OFF(c.wait);
    EXPECT_GE(run.platform.clock().NowMs(), 30000);
    EXPECT_LT(run.platform.clock().NowMs(), 30100);
    EXPECT_EQ(std::count(run.driver.writes.begin(), run.driver.writes.end(), kStatusRequest), c.requests);
    EXPECT_EQ(run.driver.writes.back(), (Bytes{97, 0, 0}));
    EXPECT_EQ(run.state.StatusLine, "\rОперация выполнена");  // a missing answer alone is no failure
  }
}

// A machine switched off and on lost the request with its bridge chip's buffer; asked again, it
// answers at once with the number of a machine just switched on. The operation is stopped there, the
// machine let go of and the operator told.
TEST_F(OperationBracket, CloseLetsGoOfAMachineThatLostItsCarriageCount) {
  Bytes afterReset = kAnswer;
  afterReset.back() = 255;
  int requests = 0;
  h.driver.onWrite = [&](const Bytes& block) {
    if (std::find(block.begin(), block.end(), 144) == block.end()) return;
    if (++requests == 2) h.driver.Send(afterReset);
  };
  h.program.bracket.OFF(Wait::ForTheMachine);
  EXPECT_EQ(requests, 2);
  EXPECT_GE(h.platform.clock().NowMs(), 1000);
  EXPECT_LT(h.platform.clock().NowMs(), 1100);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
  // Then only what brings the machine in step and switches its drives off: identification twice;
  // drives off, fillers, release, drives off.
  const Bytes drivesOff = {242, 241, 247, 243, 243, 244, 240, 242, 241, 247, 243,
                           243, 244, 240, 97,  0,   0,   0,   96,  97,  0};
  ASSERT_GE(h.driver.writes.size(), 2u);
  EXPECT_EQ(h.driver.writes[h.driver.writes.size() - 2], kStatusRequest);
  EXPECT_EQ(h.driver.writes.back(), drivesOff) << "nothing more for the machine";
  EXPECT_EQ(h.state.MotorsOn, 0);
  EXPECT_EQ(h.state.StatusLine, "\rОшибка");
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_EQ(h.window.message.text,
            "Станок потерял позицию каретки (он был выключен или перезапущен).\r"
            "Операция остановлена. Выберите станок и совместите каретку.");
}

}  // namespace
}  // namespace lumark
