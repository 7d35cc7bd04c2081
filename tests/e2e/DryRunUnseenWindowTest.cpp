#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "estimate/DryRun.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Bgr;
using testing::EngravingHarness;

Bgr Grey(int value) {
  const auto grey = static_cast<uint8_t>(value);
  return {grey, grey, grey};
}

// Pictures that give the orders different paths: a shaded one with a blank band and a dark corner,
// scattered single dots far apart (long moves, rows without work), and a dense dark block.
std::vector<uint8_t> Shaded() {
  return testing::Bmp24(96, 70, [](int32_t x, int32_t y) {
    if (y >= 30 && y < 36) return Grey(255);
    if (x > 80 && y > 55) return Grey(0);
    return Grey(30 + (x * 5 + y * 3) % 210);
  });
}

std::vector<uint8_t> Scattered() {
  return testing::Bmp24(120, 90,
                        [](int32_t x, int32_t y) { return Grey((x * 7 + y * 13) % 97 == 0 ? 0 : 255); });
}

std::vector<uint8_t> DarkBlock() {
  return testing::Bmp24(60, 48,
                        [](int32_t x, int32_t y) { return Grey(x > 10 && x < 50 && y > 6 ? 0 : 200); });
}

// A setting of the job as the window would hand it over, changed on the copy.
struct Case {
  const char* name;
  std::vector<uint8_t> (*picture)();
  std::function<void(JobCopy&)> change;
};

const Case kCases[] = {
    {"ShadedAsLoaded", Shaded, [](JobCopy&) {}},
    {"ShadedFromACorner", Shaded,
     [](JobCopy& job) {
       job.Xcur = job.W - 1;
       job.Ycur = job.H - 1;
     }},
    {"ShadedAtHalfTheDensity", Shaded, [](JobCopy& job) { job.Qualy = 2; }},
    {"ShadedAt120Dpi", Shaded, [](JobCopy& job) { job.resolutionItem = 0; }},
    {"ShadedSlowSteps", Shaded,
     [](JobCopy& job) {
       for (std::size_t i = 2; i < job.times.size(); ++i)
         job.times[i] = std::to_string(std::stoi(job.times[i]) * 2);
     }},
    {"ShadedOnTheRestorePanel", Shaded, [](JobCopy& job) { job.restorePanelShown = true; }},
    {"Scattered", Scattered, [](JobCopy&) {}},
    {"DarkBlockStrongStrike", DarkBlock,
     [](JobCopy& job) { job.times[0] = std::to_string(std::stoi(job.times[0]) + 3); }},
};

// A dry run that leaves the window's texts and control states alone sends the machine the same
// bytes as one that keeps them up to date: the same machine time to the microsecond, the same
// strikes, for every picture, order and setting of the table.
TEST(DryRunWithTheWindowUnseen, GivesExactlyTheMachineTimeOfTheFullRun) {
  for (const Case& c : kCases) {
    EngravingHarness h;
    h.LoadPicture(c.picture());
    ASSERT_GT(h.DotsToStrike().size(), 20u) << c.name;
    JobCopy job = JobCopy::Of(h.program(), false);
    c.change(job);
    for (const JobOrder order : kJobOrders) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(OrderName(order)));
      const DryRunResult full = DryRun(job, order, nullptr, DryRunWindow::Shown);
      const DryRunResult fast = DryRun(job, order, nullptr, DryRunWindow::Unseen);
      EXPECT_TRUE(full.complete);
      EXPECT_GT(full.machineUs, 0);
      EXPECT_EQ(fast.machineUs, full.machineUs);
      EXPECT_EQ(fast.strikes, full.strikes);
      EXPECT_EQ(fast.complete, full.complete);
    }
  }
}

// The same for the rest of a cancelled job, which "Продолжить" strikes from the restore panel.
TEST(DryRunWithTheWindowUnseen, GivesExactlyTheMachineTimeOfTheFullRunOfAContinuation) {
  EngravingHarness h;
  h.LoadPicture(Shaded());
  h.Connect();
  ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
  h.platform.OnYield([&h] {
    if (h.Strikes() < 700) return false;
    h.program().Click(N::Can);
    return true;
  });
  h.Engrave(0);
  h.LetTheMachineFinish();
  h.platform.ClearActions();
  ASSERT_TRUE(PartlyDone(h.program()));
  h.program().Click(N::VisSovm, 1);
  const JobCopy job = JobCopy::Of(h.program(), true);
  for (const JobOrder order : kJobOrders) {
    SCOPED_TRACE(std::string(OrderName(order)));
    const DryRunResult full = DryRun(job, order, nullptr, DryRunWindow::Shown);
    const DryRunResult fast = DryRun(job, order, nullptr, DryRunWindow::Unseen);
    EXPECT_TRUE(full.complete);
    EXPECT_EQ(fast.machineUs, full.machineUs);
    EXPECT_EQ(fast.strikes, full.strikes);
  }
}

}  // namespace
}  // namespace lumark
