#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/CompositeDriver.h"
#include "link/SimDriver.h"
#include "program/Program.h"
#include "support/BmpFiles.h"
#include "support/Combinations.h"
#include "support/EngravingHarness.h"
#include "support/ProgramOnSim.h"
#include "support/SimProcess.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;
using testing::ProgramOnSim;
using testing::SimProcess;
using testing::TempDir;

constexpr int kPatienceMs = testing::kSimPatienceMs;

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

// A printer job over lumark-sim's sockets at twenty times a real machine's speed: a 60 x 40 picture
// loaded, the machine selected on the panel, the cursor at (5, 2).
struct EngravingOnSim : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(temp.path.empty());
    sim = std::make_unique<SimProcess>(std::vector<std::string>{
        LUMARK_SIM_EXECUTABLE, "--dir", sockets.string(), "--speed", "20", "--strike-log", log.string()});
    ASSERT_TRUE(sim->Started());
    ASSERT_TRUE(sim->WaitUntilServing());
    p = std::make_unique<ProgramOnSim>(sockets);
    program().lifecycle.Form_Load();
    program().message.Hide();
    const fs::path picture = p->platform.ProgramFolder() / "picture.bmp";
    testing::WriteFile(picture, testing::Bmp24(60, 40, [](int32_t x, int32_t y) {
                         const auto grey = static_cast<uint8_t>(40 + (x * 7 + y * 5) % 200);
                         return testing::Bgr{grey, grey, grey};
                       }));
    State& s = state();
    s.PicturePath = picture.string();
    program().tick.Main();
    for (int32_t y = 0; y < s.H; ++y)
      for (int32_t x = 0; x < s.W; ++x)
        if (s.Tones[static_cast<std::size_t>(x + y * s.W)] != 0) dots.push_back({x, y});
    ASSERT_GT(dots.size(), 600u);
    Select();
    ASSERT_EQ(s.LinkCode, link_code::kOnline);
    s.Xcur = 5;
    s.Ycur = 2;
    // A search that finds nothing would not end by itself.
    p->platform.After(4 * kPatienceMs, [this] {
      if (state().Link.Searching()) program().machines.SellB_Click();
    });
  }
  // The selection panel, the first row listed afresh, and "Выбрать".
  void Select() {
    program().Click(N::Connect, 1);
    program().Click(N::RefList);
    program().window(N::StanList).listIndex = 0;
    ASSERT_TRUE(p->platform.RunUntilReal([&] { return program().window(N::SellB).enabled; }, kPatienceMs));
    program().Click(N::SellB);
  }
  // The machine's strike log against the map, once lumark-sim has ended.
  testing::Tally Workpiece() {
    EXPECT_THROW(program().lifecycle.Form_QueryUnload(), testing::ProgramEnded);
    sim->Say("quit");
    int exitStatus = -1;
    sim->OutputUntilExit(&exitStatus);
    EXPECT_EQ(exitStatus, 0);
    return testing::TallyStrikes(ReadStrikeLog(log), dots);
  }
  Program& program() { return p->program; }
  State& state() { return p->program.state; }
  // The done list names each dot once the machine has confirmed it: whether the job is that far.
  bool Past(double fraction) const {
    return p->program.state.DoneCount >= static_cast<int32_t>(static_cast<double>(dots.size()) * fraction);
  }

  TempDir temp;
  fs::path sockets = temp.path / "machines";
  fs::path log = temp.path / "strikes.txt";
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<ProgramOnSim> p;
  std::vector<testing::Dot> dots;
};

// The cable is pulled and plugged back three times while the job runs, wherever in the stream that
// falls. Every dot is struck once, but for at most the one under way at each loss, and the job
// completes.
TEST_F(EngravingOnSim, ThreeReplugsInOnePrinterJobLoseNoDot) {
  State& s = state();
  int replugs = 0;
  p->platform.OnYield([&] {
    if (s.JobState != 1 || s.LinkCode != link_code::kOnline || s.Link.Searching() ||
        !Past((replugs + 1) / 5.0))
      return false;
    ++replugs;
    sim->Say("unplug 0");
    p->platform.After(400, [&] { sim->Say("plug 0"); });
    return replugs == 3;
  });
  program().Click(N::Engrave, 0);

  EXPECT_EQ(replugs, 3);
  EXPECT_EQ(s.LinkStats[0], 3);
  EXPECT_EQ(program().window.message.text, "\r\rГравировка выполнена");
  const testing::Tally tally = Workpiece();
  EXPECT_EQ(tally.never, 0) << tally;
  EXPECT_EQ(tally.stray, 0) << tally;
  EXPECT_LE(tally.twice, 3) << tally;
}

// The cable is pulled and "Отмена" is pressed while the program searches: the search ends and the
// job ends as cancelled. The machine is plugged back; the operator selects it again and presses
// "Продолжить". Every dot is struck, none off its place. The search given up never learns where the
// machine had got to, so the dot under way and what its bridge chip still held when the cable went
// may be struck again, as for any search given up.
TEST_F(EngravingOnSim, CancelDuringTheSearchThenSelectAgainAndContinue) {
  State& s = state();
  bool pulled = false;
  bool plugged = false;
  p->platform.OnYield([&] {
    if (s.JobState != 1 || s.LinkCode != link_code::kOnline || !Past(0.3)) return false;
    pulled = true;
    sim->Say("unplug 0");
    p->platform.After(300, [&] { program().Click(N::Can); });
    p->platform.After(800, [&] {
      sim->Say("plug 0");
      plugged = true;
    });
    return true;
  });
  program().Click(N::Engrave, 0);
  ASSERT_TRUE(pulled);
  EXPECT_EQ(s.JobState, 0);
  EXPECT_NE(program().window.message.text, "\r\rГравировка выполнена");
  EXPECT_FALSE(s.Link.Searching());
  ASSERT_NE(s.LinkCode, link_code::kOnline) << "not searched for after the cancel";

  ASSERT_TRUE(p->platform.RunUntilReal([&] { return plugged; }, kPatienceMs));
  p->platform.ClearActions();
  program().message.Hide();
  // The machine list shows the machine once lumark-sim serves it again.
  const Control& list = program().window(N::StanList);
  ASSERT_TRUE(p->platform.RunUntilReal(
      [&] {
        program().Click(N::RefList);
        return !list.items.empty() && list.items[0].find("Готов") != std::string::npos;
      },
      kPatienceMs));
  Select();
  ASSERT_EQ(s.LinkCode, link_code::kOnline);
  program().Click(N::VisSovm, 1);
  ASSERT_TRUE(p->platform.RunUntilReal([&] { return program().window(N::Engrave, 1).enabled; }, kPatienceMs));
  program().Click(N::Engrave, 1);

  EXPECT_EQ(program().window.message.text, "\r\rГравировка выполнена");
  const testing::Tally tally = Workpiece();
  EXPECT_EQ(tally.never, 0) << tally;
  EXPECT_EQ(tally.stray, 0) << tally;
  EXPECT_LE(tally.twice, testing::TwiceAllowed({.linksLost = 1, .searchesGivenUp = 1})) << tally;
}

// A picture dropped on the sketch while the carriage walks round the picture on lumark-sim: refused
// with a message, and the walk goes on with its machine to its start point; nothing is struck and
// the map stays.
TEST_F(EngravingOnSim, ADropDuringAWalkIsRefusedAndTheWalkGoesOn) {
  const fs::path other = p->platform.ProgramFolder() / "other.bmp";
  testing::WriteFile(other, testing::GreyBmp24(8, 8, 255));
  std::string said;
  p->platform.OnYield([&] {
    if (state().UiEnabled != kFalse) return false;
    program().Drop(N::Lp, {other.string()});
    said = program().window.message.text;
    return true;
  });
  program().Click(N::Command6, 0);

  EXPECT_TRUE(said.ends_with("Идёт обход: изображение не загружено.")) << said;
  EXPECT_TRUE(state().StatusLine.ends_with("\rОперация выполнена")) << state().StatusLine;
  EXPECT_TRUE(state().PicturePath.empty());
  EXPECT_EQ(state().W, 60) << "the map stays";
  EXPECT_EQ(state().LinkCode, link_code::kOnline) << "the machine stays connected";
  EXPECT_EQ((testing::Dot{state().Xcur, state().Ycur}), (testing::Dot{5, 2}));
  const testing::Tally tally = Workpiece();
  EXPECT_EQ(tally.never, static_cast<int>(dots.size())) << "nothing struck";
  EXPECT_EQ(tally.stray, 0) << tally;
}

}  // namespace
}  // namespace lumark
