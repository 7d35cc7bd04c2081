#include "diagnostics/LinkSpeedCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program/Program.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDriver.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FakePlatform;
using testing::ScriptedDriver;

TEST(LinkRate, IsTheCountOverTwentySecondsInWholeBytes) {
  EXPECT_EQ(LinkRateCaption(100000), "Скорость  5000 байт/сек");
  EXPECT_EQ(LinkRateCaption(6004), "Скорость  300 байт/сек");
}

// The link test on a link whose driver never waits: time passes only as the test's device takes
// each block.
struct LinkSpeedCheck : ::testing::Test {
  LinkSpeedCheck() {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
    program.state.LinkCode = link_code::kOnline;
    program.state.DevHandle = 1;
    program.Click(ControlName::VtestEn, 1);  // the test panel is open
  }
  // Every block the device takes keeps it busy for `ms`.
  void BlockTakes(int64_t ms) {
    driver.onWrite = [this, ms](const Bytes&) { platform.clock().AdvanceUs(ms * 1000); };
  }
  // Runs the test and returns the bytes it counted, as the wire shows them: the fillers that went out
  // or are still queued, less the 32 queued before the timed part.
  int64_t Run() {
    const int64_t startMs = platform.clock().NowMs();
    program.Click(ControlName::Chanel);
    testMs = platform.clock().NowMs() - startMs;
    const Bytes written = driver.Written();
    const auto opening = static_cast<std::ptrdiff_t>(7 + 19);  // offsets; the pause and the registers
    EXPECT_TRUE(std::all_of(written.begin() + opening, written.end(), [](uint8_t b) { return b == 0; }));
    return static_cast<int64_t>(written.size()) - opening + program.out.OutCount() - 32;
  }
  const std::string& Result() const { return program.window(ControlName::Chanel).caption; }

  FakePlatform platform;
  ScriptedDriver driver;  // without a clock: no call waits
  Program program{platform, driver};
  int64_t testMs = 0;
};

TEST_F(LinkSpeedCheck, CountsTheBytesOfTwentySeconds) {
  BlockTakes(20);  // 33 bytes every 20 ms: each 100 ms step is seen on time
  const int64_t counted = Run();
  EXPECT_EQ(counted, 32972);
  EXPECT_EQ(Result(), "Скорость  1648 байт/сек");
  EXPECT_EQ(testMs, 40 + 20000);  // the opening's two blocks, then the timed part
  EXPECT_EQ(program.state.ProgressDone, 20000);
  EXPECT_EQ(program.state.UiEnabled, kTrue);
  EXPECT_FALSE(program.window(ControlName::Can).enabled);
  EXPECT_EQ(program.state.MotorsOn, 1);  // no closing: the drives stay as the opening left them
}

TEST_F(LinkSpeedCheck, LateStepsStillCountAsTwentySeconds) {
  BlockTakes(150);  // each 100 ms step is only seen 150 ms after the one before
  const int64_t counted = Run();
  // 30 s went by, and the count is still divided by the 20 s that the steps add up to.
  EXPECT_EQ(testMs, 300 + 30000);
  EXPECT_EQ(Result(), LinkRateCaption(static_cast<int32_t>(counted)));
  EXPECT_EQ(Result(), "Скорость  328 байт/сек");
}

TEST_F(LinkSpeedCheck, IsNotCarriedOutWithoutAMachineOrWhenCancelled) {
  BlockTakes(20);
  program.state.LinkCode = link_code::kNoMachine;
  program.Click(ControlName::Chanel);
  EXPECT_EQ(Result(), "Тест не проведён");
  EXPECT_TRUE(driver.writes.empty());

  program.tick.Main();  // the controls come back with the next tick after a test
  program.state.LinkCode = link_code::kOnline;
  platform.After(5000, [this] { program.window(ControlName::Can).enabled = false; });
  program.Click(ControlName::Chanel);
  EXPECT_EQ(Result(), "Тест не проведён");
  EXPECT_LT(platform.clock().NowMs(), 5100);
}

}  // namespace
}  // namespace lumark
