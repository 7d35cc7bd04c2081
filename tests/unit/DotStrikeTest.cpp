#include <gtest/gtest.h>

#include <vector>

#include "job/AutosaveLayout.h"
#include "support/BmpFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

namespace layout = autosave_layout;
using N = ControlName;
using testing::Harness;

// One dot struck by a job on a scripted machine that takes every byte.
struct DotStrike : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.GoOnline();
    State& s = h.state;
    s.W = 20;
    s.H = 10;
    s.Tones.assign(201, 200);
    s.Pending.assign(201, 3);
    s.JobState = 1;
    s.MemPath = (h.platform.ProgramFolder() / "job.mem").string();
    h.window.sketch.Reset(22, 12, 0);
    h.window(N::Can).enabled = true;
    ASSERT_TRUE(h.program.autosave.OpenJobFile());
  }
  void TearDown() override { h.program.autosave.CloseJobFile(); }
  Harness h;
};

TEST_F(DotStrike, ACancelledJobStrikesNothing) {
  h.window(N::Can).enabled = false;
  h.program.strike.AddPset(4, 3, 200);
  EXPECT_TRUE(h.driver.Written().empty());
  EXPECT_EQ(h.state.Pending[64], 3);
  EXPECT_EQ(h.state.ProgressDone, 0);
  EXPECT_EQ(h.state.DoneCount, 0);
  EXPECT_EQ((std::pair{h.state.Xcur, h.state.Ycur}), (std::pair{0, 0}));
}

TEST_F(DotStrike, EverySixtyFourthEntryGoesToTheFile) {
  State& s = h.state;
  for (int32_t i = 0; i < 65; ++i)
    h.program.strike.AddPset(i % 20, i / 20, 200);
  EXPECT_EQ(s.DoneCount, 65);
  EXPECT_EQ(s.SavedCount, 64);
  EXPECT_EQ(s.DoneRing[0], 64) << "the 65th entry starts the ring again";
  EXPECT_EQ(s.Pending[64], 0);
  EXPECT_EQ(s.ProgressDone, 65);
  EXPECT_EQ(h.window.sketch.At(4, 3), Rgb(0, 0, 200));
  const std::vector<uint8_t> file = testing::ReadFile(s.MemPath);
  ASSERT_GE(file.size(), static_cast<std::size_t>(layout::DoneEntryAt(20, 10, 64)));
  EXPECT_EQ(layout::Int32Of(std::span<const uint8_t, 4>(&file[0], 4)), 64);
  const auto at = static_cast<std::size_t>(layout::DoneEntryAt(20, 10, 63));
  EXPECT_EQ(layout::Int32Of(std::span<const uint8_t, 4>(&file[at], 4)), 63);
}

TEST_F(DotStrike, ADoubleDensityDotColoursItsBlock) {
  h.state.Qualy = 2;
  h.program.strike.AddPset(4, 7, 200);
  h.program.strike.AddPset(5, 6, 200);
  EXPECT_EQ(h.window.sketch.At(2, 3), Rgb(0, 0, 200));
  EXPECT_EQ(h.window.sketch.At(2, 2), 0u);
}

// A pause holds the dot before anything is sent; a cancel pressed meanwhile keeps it pending.
TEST_F(DotStrike, ACancelDuringThePauseKeepsTheDotPending) {
  h.window(N::Pause, 0).value = 1;
  h.platform.SetTimer([this] { h.program.tick.Timer_Timer(); });
  h.platform.After(3000, [this] {
    h.program.run.Can_Click();
    h.window(N::Pause, 0).value = 0;
  });
  h.program.strike.AddPset(4, 3, 200);
  EXPECT_GE(h.platform.clock().NowMs(), 3000);
  EXPECT_EQ(h.state.Pending[64], 3);
  EXPECT_EQ(h.state.ProgressDone, 0);
}

}  // namespace
}  // namespace lumark
