#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "estimate/DryRun.h"
#include "estimate/DryRunPlatform.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"
#include "support/FakePlatform.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::EngravingHarness;

// A shaded picture of a few thousand strikes, with an empty band and a dark corner, so that both
// orders meet long moves as well as short ones.
std::vector<uint8_t> ShadedPicture() {
  return testing::Bmp24(96, 70, [](int32_t x, int32_t y) {
    if (y >= 30 && y < 36) return testing::Bgr{255, 255, 255};
    if (x > 80 && y > 55) return testing::Bgr{0, 0, 0};
    const auto grey = static_cast<uint8_t>(30 + (x * 5 + y * 3) % 210);
    return testing::Bgr{grey, grey, grey};
  });
}

// The machine's working time from the press of a job button to the end of the job, as the
// virtual machine counts it, and its strikes meanwhile.
struct MachineWork {
  int64_t us = 0;
  int64_t strikes = 0;
};

MachineWork RunJob(EngravingHarness& h, int index) {
  h.platform.RunFor(150);  // the controls follow the last operation
  const sim::MachineCounters before = h.machine().Counters();
  h.program().Click(N::Engrave, index);
  h.LetTheMachineFinish();
  const sim::MachineCounters& after = h.machine().Counters();
  return {after.busyUs - before.busyUs, after.strikes - before.strikes};
}

struct DryRunAgainstTheJob : ::testing::TestWithParam<JobOrder> {
  void SetUp() override {
    h.LoadPicture(ShadedPicture());
    dots = static_cast<int64_t>(h.DotsToStrike().size());
    ASSERT_GT(dots, 2000);
    h.Connect();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.ChooseOrder(GetParam() == JobOrder::Plotter);
    h.state().Xcur = 20;
    h.state().Ycur = 50;
  }

  EngravingHarness h;
  int64_t dots = 0;
};

TEST_P(DryRunAgainstTheJob, PredictsTheMachineTimeOfTheJobWithinOnePercentAndTouchesNothing) {
  const std::vector<uint8_t> tones = h.state().Tones;
  const std::vector<uint8_t> pending = h.state().Pending;
  const int64_t bytesBefore = h.machine().Counters().bytesIn;

  const DryRunResult predicted = DryRun(JobCopy::Of(h.program(), false), GetParam());
  EXPECT_TRUE(predicted.complete);
  EXPECT_EQ(predicted.strikes, dots);
  // The program it was copied from, and its machine, know nothing of it.
  EXPECT_EQ(h.state().Tones, tones);
  EXPECT_EQ(h.state().Pending, pending);
  EXPECT_EQ(h.state().Xcur, 20);
  EXPECT_EQ(h.machine().Counters().bytesIn, bytesBefore);

  const MachineWork job = RunJob(h, 0);
  EXPECT_EQ(job.strikes, dots);
  RecordProperty("predicted_us", std::to_string(predicted.machineUs));
  RecordProperty("job_us", std::to_string(job.us));
  EXPECT_NEAR(static_cast<double>(predicted.machineUs), static_cast<double>(job.us),
              0.01 * static_cast<double>(job.us))
      << "predicted " << predicted.machineUs << " µs, the job took " << job.us << " µs";
}

TEST_P(DryRunAgainstTheJob, PredictsTheContinuationOfACancelledJob) {
  h.platform.OnYield([this] {
    if (h.Strikes() < 900) return false;
    h.program().Click(N::Can);
    return true;
  });
  RunJob(h, 0);
  ASSERT_TRUE(PartlyDone(h.program()));
  h.platform.ClearActions();
  h.program().Click(N::VisSovm, 1);  // "Продолжить" is on the restore panel

  const DryRunResult predicted = DryRun(JobCopy::Of(h.program(), true), GetParam());
  EXPECT_TRUE(predicted.complete);
  const MachineWork rest = RunJob(h, 1);
  EXPECT_FALSE(PartlyDone(h.program()));
  EXPECT_EQ(predicted.strikes, rest.strikes);
  EXPECT_LT(rest.strikes, dots);
  EXPECT_NEAR(static_cast<double>(predicted.machineUs), static_cast<double>(rest.us),
              0.01 * static_cast<double>(rest.us))
      << "predicted " << predicted.machineUs << " µs, the rest of the job took " << rest.us << " µs";
}

// A dry run keeps its folder in the program folder of the program it was copied from, and takes it
// away when it ends; what a killed program left there is removed at its next start, and nothing else
// of the folder with it.
TEST(DryRunFolder, LivesInTheProgramFolderAndLeavesNothingThere) {
  namespace fs = std::filesystem;
  testing::FakePlatform owner;
  const fs::path folder = owner.ProgramFolder();
  fs::path inside;
  {
    DryRunPlatform platform(folder);
    inside = platform.ProgramFolder();
    EXPECT_EQ(inside.parent_path(), folder);
    EXPECT_TRUE(fs::is_directory(inside));
  }
  EXPECT_FALSE(fs::exists(inside));

  // As a kill leaves it: a folder of a dry run with a file in it, beside the program's own files.
  fs::create_directories(folder / "lumark-dry-run-Ab12Cd");
  testing::WriteFile(folder / "lumark-dry-run-Ab12Cd" / "conf.ini", std::vector<uint8_t>(10, 'x'));
  testing::WriteFile(folder / "conf.ini", std::vector<uint8_t>(10, 'x'));
  testing::WriteFile(folder / "lumark-dry-run-note.mem", std::vector<uint8_t>(10, 'x'));
  fs::create_directories(folder / "photos");
  RemoveLeftoverDryRuns(folder);
  EXPECT_FALSE(fs::exists(folder / "lumark-dry-run-Ab12Cd"));
  EXPECT_TRUE(fs::exists(folder / "conf.ini"));
  EXPECT_TRUE(fs::exists(folder / "lumark-dry-run-note.mem")) << "only folders are a dry run's";
  EXPECT_TRUE(fs::is_directory(folder / "photos"));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, DryRunAgainstTheJob,
                         ::testing::Values(JobOrder::Printer, JobOrder::Plotter), [](const auto& test) {
                           return test.param == JobOrder::Printer ? "Printer" : "Plotter";
                         });

}  // namespace
}  // namespace lumark
