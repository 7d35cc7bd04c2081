#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "estimate/DryRun.h"
#include "link/CompositeDriver.h"
#include "link/SimDriver.h"
#include "program/Program.h"
#include "support/BmpFiles.h"
#include "support/RealTimePlatform.h"
#include "support/SimProcess.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::RealTimePlatform;
using testing::SimProcess;
using testing::TempDir;

constexpr int kPatienceMs = testing::kSimPatienceMs;

std::vector<uint8_t> ShadedPicture() {
  return testing::Bmp24(80, 60, [](int32_t x, int32_t y) {
    if (y >= 25 && y < 30) return testing::Bgr{255, 255, 255};
    const auto grey = static_cast<uint8_t>(30 + (x * 5 + y * 3) % 210);
    return testing::Bgr{grey, grey, grey};
  });
}

// A figure of lumark-sim's report line.
int64_t ReportFigure(const std::string& report, const std::string& name) {
  const std::size_t at = report.find("\"" + name + "\":");
  if (at == std::string::npos) return -1;
  return std::stoll(report.substr(at + name.size() + 3));
}

// The program as the operator runs it, on the wall clock, with lumark-sim's machine behind the
// driver stack; the sim runs 100 times faster than a real machine and reports in machine time.
class DryRunOnSim : public ::testing::TestWithParam<JobOrder> {};

TEST_P(DryRunOnSim, PredictsTheMachineTimeTheSimReportsWithinOnePercent) {
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const std::filesystem::path sockets = temp.path / "machines";
  SimProcess sim({LUMARK_SIM_EXECUTABLE, "--dir", sockets.string(), "--speed", "100"});
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.WaitUntilServing());

  RealTimePlatform platform;
  SimDriver machines(sockets);
  CompositeDriver driver({&machines});
  Program program(platform, driver);
  platform.SetTimer([&] { program.tick.Timer_Timer(); });
  program.lifecycle.Form_Load();
  program.message.Hide();
  State& s = program.state;
  WindowModel& w = program.window;

  const std::filesystem::path picture = platform.ProgramFolder() / "picture.bmp";
  testing::WriteFile(picture, ShadedPicture());
  s.PicturePath = picture.string();
  program.tick.Main();
  ASSERT_EQ(s.W, 80);
  w(N::Sp, 0).value = GetParam() == JobOrder::Printer ? 1 : 0;
  w(N::Sp, 1).value = GetParam() == JobOrder::Plotter ? 1 : 0;
  s.Xcur = 10;
  s.Ycur = 40;

  const DryRunResult predicted = DryRun(JobCopy::Of(program, false), GetParam());
  ASSERT_TRUE(predicted.complete);
  ASSERT_GT(predicted.strikes, 1500);

  // "Старт" connects the one machine by itself; it returns when the job has ended.
  ASSERT_TRUE(platform.RunUntilReal([&] { return s.UiEnabled == kTrue; }, kPatienceMs));
  program.Click(N::Engrave, 0);
  EXPECT_EQ(s.JobState, 0);
  EXPECT_TRUE(w.message.visible);
  EXPECT_NE(w.message.text.find("Гравировка выполнена"), std::string::npos) << w.message.text;
  program.machines.USB_Close();

  sim.Say("quit");
  int exitStatus = -1;
  const std::string report = sim.OutputUntilExit(&exitStatus);
  ASSERT_EQ(exitStatus, 0);
  EXPECT_EQ(ReportFigure(report, "strikes"), predicted.strikes) << report;
  // The report counts from the machine's switching on, its identification included: milliseconds
  // of a job of minutes.
  const int64_t busyMs = ReportFigure(report, "busy_ms");
  const double predictedMs = static_cast<double>(predicted.machineUs) / 1000.0;
  RecordProperty("predicted_ms", std::to_string(predictedMs));
  RecordProperty("sim_busy_ms", std::to_string(busyMs));
  EXPECT_NEAR(predictedMs, static_cast<double>(busyMs), 0.01 * static_cast<double>(busyMs)) << report;
}

INSTANTIATE_TEST_SUITE_P(BothOrders, DryRunOnSim, ::testing::Values(JobOrder::Printer, JobOrder::Plotter),
                         [](const auto& test) {
                           return test.param == JobOrder::Printer ? "Printer" : "Plotter";
                         });

}  // namespace
}  // namespace lumark
