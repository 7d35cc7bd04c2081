#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/WireCommands.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using Commands = std::vector<testing::WireCommand>;
using testing::FakePlatform;
using testing::Harness;
using testing::ScriptedDriver;

bool HasStatusRequest(const Bytes& block) {
  return std::find(block.begin(), block.end(), 144) != block.end();
}

const Bytes kIdentityReply = {100, 35, 6, 28, 55, 0, 0, 0, 0, 0, 0};

// The clock check measures time on the PC's clock while the machine's pace holds the writes back. Here
// the link itself takes no time (its driver never waits), so the only time that passes is the time the
// test's machine takes for the bytes it is handed.
struct ClockCheck : ::testing::Test {
  ClockCheck() {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
    program.state.LinkCode = link_code::kOnline;
    program.state.DevHandle = 1;
    program.Click(ControlName::VtestEn, 1);  // the test panel is open
  }
  // A machine that takes the bytes at a steady pace: `bytes` of them in `ms`.
  void Pace(int64_t bytes, int64_t ms) {
    const int64_t startUs = platform.clock().NowUs();
    driver.onWrite = [=, this, taken = int64_t{0}](const Bytes& block) mutable {
      taken += static_cast<int64_t>(block.size());
      platform.clock().AdvanceToUs(startUs + taken * ms * 1000 / bytes);
      if (HasStatusRequest(block)) driver.Send(kIdentityReply);
    };
  }
  Commands Sent() const { return testing::ParseCommands(driver.Written()); }
  static long Pauses(const Commands& commands) {
    return std::count(commands.begin(), commands.end(), testing::WireCommand{34, {175, 60}});
  }
  const std::string& Result() const { return program.window(ControlName::GenTest).caption; }

  FakePlatform platform;
  ScriptedDriver driver;  // without a clock: no call waits
  Program program{platform, driver};
};

TEST_F(ClockCheck, ResultIsTheMachineClockInPercentOfItsNorm) {
  const struct {
    int64_t measuredMs;
    const char* result;
  } cases[] = {
      {10016, "Частота от нормы  100%"},
      {10000, "Частота от нормы  100.16%"},
      {12000, "Частота от нормы  83.46%"},
  };
  for (const auto& c : cases) {
    program.tick.Main();  // the controls come back with the next tick after a test
    driver.ClearRecord();
    program.state.StatusLine.clear();
    // The timed stretch begins after the warm-up's 1,200 bytes, of which the last 12 are still queued,
    // and ends after 600 more, of which the last 18 are still queued: it hands over 594 bytes.
    Pace(594, c.measuredMs);
    program.Click(ControlName::GenTest);
    EXPECT_EQ(Result(), c.result);
    const Commands sent = Sent();
    EXPECT_EQ(Pauses(sent), 600);
    EXPECT_EQ(sent.back(), (testing::WireCommand{0, {}}));  // the closing: ... 97, 0, 0
    EXPECT_EQ(sent[sent.size() - 3], (testing::WireCommand{97, {}}));
    EXPECT_TRUE(program.state.StatusLine.ends_with("\rОперация выполнена"));
  }
  EXPECT_EQ(program.state.ProgressDone, 30);
  EXPECT_EQ(program.state.UiEnabled, kTrue);
  EXPECT_FALSE(program.window(ControlName::Can).enabled);
}

TEST_F(ClockCheck, ShowsThatItIsRunning) {
  Pace(594, 10016);
  bool seen = false;
  platform.OnYield([&] {
    seen = Result() == "Тестирование" && program.window(ControlName::Can).enabled &&
           program.state.UiEnabled == kFalse;
    return true;
  });
  program.Click(ControlName::GenTest);
  EXPECT_TRUE(seen);
}

TEST_F(ClockCheck, CancelledInTheWarmUpSendsNoMorePauses) {
  Pace(594, 10016);
  const auto pace = driver.onWrite;
  int writes = 0;
  driver.onWrite = [&](const Bytes& block) {
    pace(block);
    if (++writes == 5) program.window(ControlName::Can).enabled = false;  // "Отмена"
  };
  program.Click(ControlName::GenTest);
  EXPECT_EQ(Result(), "Тест не проведён");
  // The five blocks held 55 pauses; the one being queued when "Отмена" was pressed is finished.
  const Commands sent = Sent();
  EXPECT_EQ(Pauses(sent), 56);
  const Commands closing(sent.end() - 10, sent.end());
  EXPECT_EQ(
      closing,
      (Commands{
          {0, {}}, {0, {}}, {0, {}}, {0, {}}, {144, {}}, {0, {}}, {0, {}}, {97, {}}, {0, {}}, {0, {}}}));
  // The measurement that never ran leaves the link as it was, so the drives still go off.
  EXPECT_EQ(program.state.LinkCode, link_code::kOnline);
  EXPECT_TRUE(program.state.StatusLine.ends_with("\rОперация выполнена"));
}

TEST_F(ClockCheck, MeasuringNoTimeIsNoResult) {
  driver.onWrite = [&](const Bytes& block) {
    if (HasStatusRequest(block)) driver.Send(kIdentityReply);
  };
  program.Click(ControlName::GenTest);
  EXPECT_EQ(Result(), "Тест не проведён");
  EXPECT_EQ(program.state.LinkCode, link_code::kOnline);
  EXPECT_EQ(Sent().back(), (testing::WireCommand{0, {}}));
  EXPECT_EQ(program.state.MotorsOn, 0);
}

// The other tests on a scripted machine that answers every status request at once.
struct MachineChecks : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.GoOnline();
    h.program.Click(ControlName::VtestEn, 1);  // the test panel is open
    h.state.StepTimes = {1000, 1100, 2000, 2100, 3000, 3100};
    h.state.StrikeTimes = {5000, 3000, 1000, 1100};
    h.driver.onWrite = [this](const Bytes& block) {
      if (HasStatusRequest(block)) h.driver.Send(kIdentityReply);
    };
  }
  // What was sent after the operation was opened (offsets, the pause and the four registers).
  Commands AfterOpening() const {
    Commands sent = testing::ParseCommands(h.driver.Written());
    const auto registers =
        std::find_if(sent.rbegin(), sent.rend(), [](const auto& c) { return c.code == 67; });
    return registers == sent.rend() ? sent : Commands(registers.base(), sent.end());
  }
  static Commands Closing() {
    return {{0, {}}, {0, {}}, {0, {}}, {0, {}}, {144, {}}, {0, {}}, {0, {}}, {97, {}}, {0, {}}, {0, {}}};
  }
  std::string Caption(int index) const { return h.window(ControlName::TestMotors, index).caption; }
  Harness h;
};

TEST_F(MachineChecks, StageStepMovesTheOffsetsThroughFourStages) {
  const struct {
    int16_t button;
    std::array<int16_t, 2> from, to;
    const char *stageX, *stageY;
  } cases[] = {
      {1, {0, 0}, {2, 0}, "2", "1"},  // ">" on X
      {0, {0, 0}, {6, 0}, "4", "1"},  // "<" on X
      {1, {7, 0}, {0, 0}, "1", "1"},  // an odd offset from the restore panel joins the stages
      {3, {0, 4}, {0, 6}, "1", "4"},  // ">" on Y
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    h.program.tick.Main();
    h.driver.ClearRecord();
    h.state.Offsets = c.from;
    h.state.Xcur = 5;
    h.state.Ycur = 6;
    h.program.Click(ControlName::TestMotors, c.button);
    EXPECT_EQ(h.state.Offsets, c.to);
    EXPECT_EQ(Caption(0), c.stageX);
    EXPECT_EQ(Caption(1), c.stageX);
    EXPECT_EQ(Caption(2), c.stageY);
    EXPECT_EQ(Caption(3), c.stageY);
    // The present position becomes the origin, the carriage stays there, the new offsets apply.
    const auto offsets = static_cast<uint8_t>(c.to[0] + 16 * c.to[1]);
    Commands expected{{20, {0, 0}}, {21, {0, 0}}, {18, {0, 0, 0, 0}}, {0, {}}, {0, {}},
                      {0, {}},      {0, {}},      {22, {offsets}}};
    const Commands closing = Closing();
    expected.insert(expected.end(), closing.begin(), closing.end());
    EXPECT_EQ(AfterOpening(), expected);
    EXPECT_EQ(h.state.Xcur, 5);
    EXPECT_EQ(h.state.Ycur, 6);
    EXPECT_EQ(h.state.SentX, -1);
    EXPECT_EQ(h.state.SentY, -1);
  }
}

TEST_F(MachineChecks, MotorRunGoesRoundTheRectangleUntilCancelled) {
  using Points = std::vector<testing::MachinePoint>;
  const struct {
    const char *width, *height;
    Points moves;  // machine units
  } cases[] = {
      // "Отмена" comes during the second round, which is still finished.
      {"100", "50", {{0, 0}, {0, 100}, {200, 100}, {200, 0}, {0, 0}, {0, 100}, {200, 100}, {200, 0}}},
      // An empty box is 0: the round is a line, and "Отмена" comes at its end.
      {"", "50", {{0, 0}, {0, 100}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    h.program.tick.Main();  // the controls come back with the next tick after a test
    h.driver.ClearRecord();
    h.window(ControlName::TestRad, 0).text = c.width;
    h.window(ControlName::TestRad, 1).text = c.height;
    // "Отмена" is pressed when the carriage is back at the origin for the first time.
    bool left = false;
    h.platform.OnYield([&] {
      left = left || h.state.Xcur != 0 || h.state.Ycur != 0;
      if (!left || h.state.Xcur != 0 || h.state.Ycur != 0) return false;
      h.window(ControlName::Can).enabled = false;
      return true;
    });
    h.program.Click(ControlName::TestMotors, 4);
    EXPECT_EQ(testing::MoveTargets(h.driver.Written()), c.moves);
    ASSERT_FALSE(h.driver.writes.empty());
    EXPECT_EQ(h.driver.writes.back(), (Bytes{97, 0, 0}));
    EXPECT_EQ(h.state.UiEnabled, kTrue);
  }
}

TEST_F(MachineChecks, CoilButtonsSendTheirByteAndLeaveTheDrivesOn) {
  for (const auto& [button, byte] : {std::pair{1, 81}, std::pair{0, 80}}) {
    h.driver.ClearRecord();
    h.program.Click(ControlName::TestTrans, button);
    ASSERT_FALSE(h.driver.writes.empty());
    EXPECT_EQ(h.driver.writes.back(), (Bytes{static_cast<uint8_t>(byte)})) << button;
    EXPECT_EQ(AfterOpening(), (Commands{{static_cast<uint8_t>(byte), {}}}));
    EXPECT_EQ(h.state.MotorsOn, 1);
  }
}

TEST_F(MachineChecks, SingleStrikeUsesTheTimesOnTheSettingsPanel) {
  h.window(ControlName::WYZ).text = "5";
  h.window(ControlName::WWZ).text = "12";
  h.state.Offsets = {3, 5};
  h.program.Click(ControlName::Ydar);
  const Commands sent = testing::ParseCommands(h.driver.Written());
  // All four registers, 5 ms as 60535 first, then the one strike; no opening with the offsets.
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(sent[0], (testing::WireCommand{64, {119, 236}}));
  EXPECT_EQ(sent[1], (testing::WireCommand{65, {31, 209}}));
  EXPECT_EQ(sent[4], (testing::WireCommand{32, {}}));
  const Commands rest(sent.begin() + 5, sent.end());
  EXPECT_EQ(rest, Closing());
  EXPECT_EQ(h.state.StatusLine, "Удар\rОперация выполнена");
}

TEST_F(MachineChecks, StrikesGoOutEightAtATimeUntilCancelled) {
  int strikeBlocks = 0;
  const auto answer = h.driver.onWrite;
  h.driver.onWrite = [&](const Bytes& block) {
    answer(block);
    if (block == Bytes(8, 32) && ++strikeBlocks == 3) h.window(ControlName::Can).enabled = false;
  };
  h.program.Click(ControlName::generator);
  const auto& w = h.driver.writes;
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0].size(), 16u);  // the four registers
  for (std::size_t i = 1; i <= 3; ++i)
    EXPECT_EQ(w[i], Bytes(8, 32));
  EXPECT_EQ(w[4], (Bytes{0, 0, 0, 0, 144, 0, 0}));
  EXPECT_EQ(w[5], (Bytes{97, 0, 0}));
  EXPECT_EQ(h.state.UiEnabled, kTrue);
  EXPECT_FALSE(h.window(ControlName::Can).enabled);
}

TEST_F(MachineChecks, WithoutAMachineNothingIsSent) {
  const struct {
    ControlName button;
    int index;
  } tests[] = {{ControlName::GenTest, 0},   {ControlName::TestMotors, 1}, {ControlName::TestMotors, 4},
               {ControlName::TestTrans, 1}, {ControlName::Ydar, 0},       {ControlName::generator, 0}};
  h.state.LinkCode = link_code::kNoMachine;
  for (const auto& test : tests) {
    h.program.tick.Main();
    h.state.StatusLine.clear();
    h.program.Click(test.button, test.index);
    EXPECT_EQ(h.state.UiEnabled, kTrue);
    EXPECT_FALSE(h.window(ControlName::Can).enabled);
    if (test.button != ControlName::TestTrans) {
      EXPECT_TRUE(h.state.StatusLine.ends_with("\rОшибка"));
    }
  }
  EXPECT_EQ(h.window(ControlName::GenTest).caption, "Тест не проведён");
  EXPECT_TRUE(h.driver.writes.empty());
}

}  // namespace
}  // namespace lumark
