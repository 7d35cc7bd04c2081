#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "support/MachineHarness.h"

namespace lumark {
namespace {

using testing::MachineHarness;

// An operation on a virtual machine: opened, a short walk with strikes, closed waiting for the
// machine. What the workpiece shows is what the program meant.
struct OperationOnTheMachine : ::testing::Test {
  void SetUp() override {
    h.AddMachine(0);
    FtHandle handle = 0;
    ASSERT_EQ(h.driver.FT_Open(0, &handle), kFtOk);
    State& s = h.state;
    s.DevHandle = handle;
    s.Link.Opened();
    s.Link.Identified();
    s.LinkCode = 0;
    // As opening it does: the machine gets its number, which tells it from one switched off and on.
    s.MachineNo = 0;
    h.program.setup.Stan_Setup();
    s.W = 40;
    s.H = 30;
    s.Tones.assign(40 * 30 + 1, 255);
    s.Pending.assign(40 * 30 + 1, 3);
    h.window.sketch.Reset(40, 30, 0xC0C0C0);
    s.Offsets = {3, 5};
    s.StrikeTimes = {4000, 2500, 900, 900};
    s.StepTimes = {600, 700, 900, 900, 1200, 1200};
  }
  uint8_t Pending(int x, int y) const { return h.state.Pending[static_cast<std::size_t>(x + y * 40)]; }
  MachineHarness h;
};

TEST_F(OperationOnTheMachine, WorkpieceHoldsExactlyTheStruckDots) {
  const struct {
    int32_t x, y;
    bool strike;
  } walk[] = {
      {2, 3, true},   {3, 3, true},  {3, 4, false}, {10, 4, true},  {10, 20, true},
      {11, 21, true}, {0, 0, false}, {0, 1, true},  {39, 29, true}, {39, 29, false},
  };
  h.program.bracket.ONS();
  for (const auto& step : walk)
    h.program.carriage.MoveTo(step.x, step.y, step.strike ? Strike::Yes : Strike::No);
  h.program.bracket.OFF(Wait::ForTheMachine);

  std::vector<std::pair<int, int>> struck;
  for (const auto& step : walk) {
    if (step.strike) struck.emplace_back(2 * step.x, 2 * step.y);
  }
  std::vector<std::pair<int, int>> workpiece;
  for (const sim::StrikeRecord& strike : h.Workpiece())
    workpiece.emplace_back(strike.x, strike.y);
  EXPECT_EQ(workpiece, struck);
  EXPECT_EQ(h.Counters().doubleStrikes, 0);
  EXPECT_EQ(h.Counters().checkErrors, 0);
  for (const sim::StrikeRecord& strike : h.Workpiece()) {
    EXPECT_EQ(strike.offsetX, 3);
    EXPECT_EQ(strike.offsetY, 5);
  }
  EXPECT_EQ(h.machine().Register(0), 4000);
  EXPECT_EQ(h.machine().Register(1), 2500);

  // Every strike was confirmed and taken in: each struck dot, and only those, is marked done and
  // shows blue on the sketch.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool wasStruck = std::find(struck.begin(), struck.end(), std::pair{2 * x, 2 * y}) != struck.end();
      EXPECT_EQ(Pending(x, y), wasStruck ? 0 : 3) << x << "," << y;
      EXPECT_EQ(h.window.sketch.At(x, y), wasStruck ? Rgb(0, 0, 255) : 0xC0C0C0u) << x << "," << y;
    }
  }
  EXPECT_EQ(h.state.LinkStats, (std::array<int32_t, 3>{0, 0, 0}));

  // OFF(Wait::ForTheMachine) came back with the machine's answer to the status request, sent after the last
  // strike, and only then switched the drives off.
  EXPECT_EQ(h.state.FirmwareCode, 3);
  EXPECT_EQ(h.state.MachineX, 2 * 39);
  EXPECT_EQ(h.state.MachineY, 2 * 29);
  EXPECT_LE(h.Workpiece().back().timeUs, h.platform.clock().NowUs());
  EXPECT_EQ(h.state.LinkCode, 0);
  EXPECT_EQ(h.state.MotorsOn, 0);
  EXPECT_EQ(h.state.StatusLine, "\rОперация выполнена");
  h.platform.RunFor(50);
  EXPECT_FALSE(h.machine().DrivesOn());
}

TEST_F(OperationOnTheMachine, IdleMachineStaysOnlineWithItsDrivesOff) {
  h.platform.RunFor(5000);
  EXPECT_EQ(h.state.LinkCode, 0);
  EXPECT_EQ(h.state.LinkUp, kTrue);
  EXPECT_FALSE(h.machine().DrivesOn());
  EXPECT_EQ(h.Counters().checkErrors, 0);
  EXPECT_TRUE(h.Workpiece().empty());
}

}  // namespace
}  // namespace lumark
