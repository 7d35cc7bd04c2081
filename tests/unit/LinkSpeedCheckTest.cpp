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

const Bytes kStatusRequest = {0, 0, 0, 0, 144, 0, 0};
// The machine's identity, with the number the program gave it (0).
const Bytes kIdentityReply = {100, 35, 6, 28, 55, 0, 0, 0, 0, 0, 0};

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
  // Every block the device takes keeps it busy for `ms`; the machine answers the question the test
  // closes with.
  void BlockTakes(int64_t ms) {
    driver.onWrite = [this, ms](const Bytes& block) {
      platform.clock().AdvanceUs(ms * 1000);
      if (block.size() >= kStatusRequest.size() &&
          std::equal(kStatusRequest.rbegin(), kStatusRequest.rend(), block.rbegin()))
        driver.Send(kIdentityReply);
    };
  }
  // Runs the test and returns the bytes it counted, as the wire shows them: the fillers that went
  // out before the closing question (which writes out what was still queued), less the 32 queued
  // before the timed part.
  int64_t Run() {
    const int64_t startMs = platform.clock().NowMs();
    program.Click(ControlName::Chanel);
    testMs = platform.clock().NowMs() - startMs;
    Bytes written = driver.Written();
    const auto opening = static_cast<std::ptrdiff_t>(7 + 19);  // offsets; the pause and the registers
    EXPECT_TRUE(std::equal(kStatusRequest.rbegin(), kStatusRequest.rend(), written.rbegin()));
    written.resize(written.size() - kStatusRequest.size());
    EXPECT_TRUE(std::all_of(written.begin() + opening, written.end(), [](uint8_t b) { return b == 0; }));
    return static_cast<int64_t>(written.size()) - opening - 32;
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
  // The opening's two blocks, the timed part, then the closing question's two (the fillers still
  // queued, the question).
  EXPECT_EQ(testMs, 40 + 20000 + 40);
  EXPECT_EQ(program.state.ProgressDone, 20000);
  EXPECT_EQ(program.state.UiEnabled, kTrue);
  EXPECT_FALSE(program.window(ControlName::Can).enabled);
  EXPECT_EQ(program.state.MotorsOn, 1);  // no closing: the drives stay as the opening left them
}

TEST_F(LinkSpeedCheck, LateStepsStillCountAsTwentySeconds) {
  BlockTakes(150);  // each 100 ms step is only seen 150 ms after the one before
  const int64_t counted = Run();
  // 30 s went by, and the count is still divided by the 20 s that the steps add up to.
  EXPECT_EQ(testMs, 300 + 30000 + 300);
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
