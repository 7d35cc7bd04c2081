#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Program.h"
#include "link/CompositeDriver.h"
#include "link/SimDriver.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"
#include "support/RealTimePlatform.h"
#include "support/SimProcess.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;
using testing::RealTimePlatform;
using testing::SimProcess;
using testing::TempDir;

constexpr int kPatienceMs = testing::kSimPatienceMs;

// The program on the wall clock with a real lumark-sim behind the driver stack, as the operator
// runs it.
struct ProgramOnSim {
  explicit ProgramOnSim(const fs::path& sockets) : machines(sockets), driver({&machines}) {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
  }
  RealTimePlatform platform;
  SimDriver machines;
  CompositeDriver driver;
  Program program{platform, driver};
};

// The strike log lumark-sim writes at its end: "x y t_ms" in machine units, one strike a line.
std::vector<testing::NeedlePoint> ReadStrikeLog(const fs::path& log) {
  std::vector<testing::NeedlePoint> strikes;
  std::ifstream in(log);
  int32_t x = 0, y = 0;
  double t = 0;
  while (in >> x >> y >> t)
    strikes.push_back({x, y});
  return strikes;
}

// A printer job over the sockets at twenty times a real machine's speed; the cable is pulled and
// plugged back three times while it runs, wherever in the stream that falls. Every dot is struck
// once, but for at most the one under way at each loss, and the job completes.
TEST(EngravingOnSim, ThreeReplugsInOnePrinterJobLoseNoDot) {
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const fs::path sockets = temp.path / "machines";
  const fs::path log = temp.path / "strikes.txt";
  SimProcess sim(
      {LUMARK_SIM_EXECUTABLE, "--dir", sockets.string(), "--speed", "20", "--strike-log", log.string()});
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.WaitUntilServing());

  ProgramOnSim p(sockets);
  Program& program = p.program;
  State& s = program.state;
  program.lifecycle.Form_Load();
  program.message.Hide();
  const fs::path picture = p.platform.ProgramFolder() / "picture.bmp";
  testing::WriteFile(picture, testing::Bmp24(60, 40, [](int32_t x, int32_t y) {
                       const auto grey = static_cast<uint8_t>(40 + (x * 7 + y * 5) % 200);
                       return testing::Bgr{grey, grey, grey};
                     }));
  s.PicturePath = picture.string();
  program.tick.Main();
  std::vector<testing::Dot> dots;
  for (int32_t y = 0; y < s.H; ++y)
    for (int32_t x = 0; x < s.W; ++x)
      if (s.Tones[static_cast<std::size_t>(x + y * s.W)] != 0) dots.push_back({x, y});
  ASSERT_GT(dots.size(), 600u);

  program.Click(N::Connect, 1);
  ASSERT_TRUE(p.platform.RunUntilReal([&] { return program.window(N::SellB).enabled; }, kPatienceMs));
  program.Click(N::SellB);
  ASSERT_EQ(s.LinkCode, link_code::kOnline);
  s.Xcur = 5;
  s.Ycur = 2;

  int replugs = 0;
  p.platform.OnYield([&] {
    // The done list names each dot twice, as sent and as confirmed.
    if (s.JobState != 1 || s.LinkCode != link_code::kOnline || s.Recovering != kFalse ||
        s.DoneCount < static_cast<int32_t>(2 * dots.size()) * (replugs + 1) / 5)
      return false;
    ++replugs;
    sim.Say("unplug 0");
    p.platform.After(400, [&] { sim.Say("plug 0"); });
    return replugs == 3;
  });
  // A search that finds nothing would not end by itself.
  p.platform.After(4 * kPatienceMs, [&] {
    if (s.Recovering != kFalse) program.machines.SellB_Click();
  });
  program.Click(N::Engrave, 0);

  EXPECT_EQ(replugs, 3);
  EXPECT_EQ(s.LinkStats[0], 3);
  EXPECT_EQ(program.window.message.text, "\r\rГравировка выполнена");
  EXPECT_THROW(program.lifecycle.Form_QueryUnload(), testing::ProgramEnded);
  sim.Say("quit");
  int exitStatus = -1;
  sim.OutputUntilExit(&exitStatus);
  EXPECT_EQ(exitStatus, 0);
  const testing::Tally tally = testing::TallyStrikes(ReadStrikeLog(log), dots);
  EXPECT_EQ(tally.never, 0) << tally;
  EXPECT_EQ(tally.stray, 0) << tally;
  EXPECT_LE(tally.twice, 3) << tally;
}

}  // namespace
}  // namespace lumark
