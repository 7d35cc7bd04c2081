#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "psoak/OperatorProcess.h"
#include "support/BmpFiles.h"
#include "support/ChildProcess.h"
#include "support/DotMapFiles.h"
#include "support/SimProcess.h"

namespace lumark::psoak {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;

// Strikes a machine can hold unconfirmed: its receive buffer (256 bytes) full of the shortest move
// (4 bytes) and strike (1), and the one it is executing.
constexpr int kStrikesInFlight = 256 / (4 + 1) + 1;
constexpr int kPatienceMs = 20000;  // for a process to answer; never waited out when all is well
constexpr int kSearchedBeforeTheEndMs = 2000;
// Slow enough that the machine, not the program, sets the pace: its buffer is full when the cable
// goes, and what the buffer held is lost with it.
constexpr double kSpeed = 10;

enum class End { Kill, Close };

struct Case {
  const char* what;
  End end;
  bool plotter;
  int unplugAtPercent;
  int plugBackInto;  // the port
};

// lumark-sim with one machine and the operator's program (the program with its window on Qt's
// offscreen platform, on its own event loop, over the simulator's sockets) in a folder of their own.
class Workshop {
 public:
  explicit Workshop(const fs::path& work)
      : work_(work), program(LUMARK_SOAK_OPERATOR, work_, [](const std::string&) {}) {}

  // The picture and its dot map, the machine, the program with the picture loaded and the machine
  // selected.
  void SetUp(bool plotter) {
    fs::create_directories(work_);
    const fs::path picture = work_ / "picture.bmp";
    testing::WriteFile(picture, testing::Bmp24(44, 30, [](int32_t x, int32_t y) {
                         const auto grey = static_cast<uint8_t>(40 + (x * 5 + y * 3) % 200);
                         return testing::Bgr{grey, grey, grey};
                       }));
    ChildProcess tool({LUMARK_TOOL_PATH, "dotmap", picture.string(), (work_ / "map.pgm").string()});
    ASSERT_EQ(tool.WaitForExit(kPatienceMs), 0);
    dots = testing::DotsOfMapFile(work_ / "map.pgm");
    ASSERT_GT(dots.size(), 300u);

    sim_ = std::make_unique<testing::SimProcess>(
        std::vector<std::string>{LUMARK_SIM_EXECUTABLE, "--dir", (work_ / "machines").string(), "--speed",
                                 std::to_string(kSpeed), "--strike-log", (work_ / "strikes.txt").string()});
    ASSERT_TRUE(sim_->WaitUntilServing());
    ASSERT_TRUE(program.Start());
    program.Act("ok");  // the first start's note on the default settings
    program.Act("load " + picture.string());
    const std::optional<std::string> loaded = program.Expect("loaded ", kPatienceMs);
    ASSERT_TRUE(loaded.has_value());
    memFile_ = loaded->substr(loaded->rfind(' ') + 1);
    program.Act(plotter ? "order plotter" : "order printer");
    Select();
    program.Act("pos0");
  }

  // "Выбор станка", the list afresh, "Выбрать".
  void Select() {
    program.Act("ok");
    program.Act("select 0");
    const std::optional<std::string> selected = program.Expect("selected ", kPatienceMs);
    ASSERT_TRUE(selected.has_value());
    ASSERT_EQ(selected->rfind("selected 0", 0), 0u) << *selected;
  }

  void Tell(const std::string& command) { sim_->Say(command); }

  // Reads the program's state lines until `done` holds; false when the time runs out or the
  // program ended.
  bool WaitUntil(const std::function<bool(const Seen&)>& done, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
      program.ReadLine(50);
      if (done(program.seen())) return true;
      if (program.Ended()) return false;
    }
    return false;
  }
  // Lets the program search for the machine for this long, reading what it says.
  bool SearchFor(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    WaitUntil([&](const Seen&) { return Clock::now() >= until; }, ms + kPatienceMs);
    return program.seen().recovering && !program.Ended();
  }
  // Reads what the program says until it has ended.
  bool WaitForItsEnd() {
    WaitUntil([](const Seen&) { return false; }, kPatienceMs);
    return program.Ended();
  }

  // The program started again, the machine selected, the file loaded from the restore list,
  // "Продолжить" and the job to its end.
  void ResumeFromTheFile() {
    ASSERT_TRUE(program.Start());
    Select();
    program.Act("ok");  // "Координаты положения курсора взяты из станка"
    program.Act("restore");
    const std::optional<std::string> restored = program.Expect("restored ", kPatienceMs);
    ASSERT_TRUE(restored.has_value());
    ASSERT_EQ(*restored, "restored " + memFile_);
    program.Act("continue");
    ASSERT_TRUE(program.Expect("returned", 120000).has_value());
    program.ReadState();
  }

  // The machine's strike log against the map, once lumark-sim has ended.
  testing::Tally Workpiece() {
    program.Stop();
    sim_->Say("quit");
    int exitStatus = -1;
    sim_->OutputUntilExit(&exitStatus);
    EXPECT_EQ(exitStatus, 0);
    return testing::TallyStrikes(testing::StrikesOfLog(work_ / "strikes.txt"), dots);
  }

 private:
  fs::path work_;

 public:
  std::vector<testing::Dot> dots;
  OperatorProcess program;

 private:
  std::unique_ptr<testing::SimProcess> sim_;
  std::string memFile_;
};

// The real program on a real simulator: the cable is pulled in the middle of a job, and while the
// program searches for the machine it is killed (SIGKILL) or its window is closed. The cable goes
// back, the program is started again and the job resumed from its file on the restore list: every
// dot of the map is struck, none more than once but for the strikes that were on their way.
TEST(EndedInTheSearch, TheResumeFromTheFileStrikesEveryDot) {
  const Case cases[] = {
      {"printer, killed", End::Kill, false, 30, 0},
      {"plotter, killed, plugged into another port", End::Kill, true, 50, 3},
      {"printer, window closed", End::Close, false, 30, 0},
      {"plotter, window closed", End::Close, true, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir temp;
    Workshop shop(temp.path / "job");
    shop.SetUp(c.plotter);
    if (::testing::Test::HasFatalFailure()) return;

    shop.program.Act("start");
    ASSERT_TRUE(shop.WaitUntil(
        [&](const Seen& s) {
          return s.job == 1 && s.total > 0 && s.done * 100 >= s.total * c.unplugAtPercent;
        },
        kPatienceMs));
    shop.Tell("unplug 0");
    ASSERT_TRUE(shop.WaitUntil([](const Seen& s) { return s.recovering; }, kPatienceMs));
    ASSERT_TRUE(shop.SearchFor(kSearchedBeforeTheEndMs));
    if (c.end == End::Kill) {
      shop.program.Stop();  // SIGKILL
    } else {
      shop.program.Act("close");
      ASSERT_TRUE(shop.WaitForItsEnd());
    }
    shop.Tell("plug 0 " + std::to_string(c.plugBackInto));

    shop.ResumeFromTheFile();
    EXPECT_NE(shop.program.seen().message.find("Гравировка выполнена"), std::string::npos)
        << shop.program.seen().message;
    EXPECT_FALSE(shop.program.seen().file) << "the autosave file is deleted";
    const testing::Tally tally = shop.Workpiece();
    EXPECT_EQ(tally.never, 0) << tally;
    EXPECT_EQ(tally.stray, 0) << tally;
    EXPECT_LE(tally.twice, kStrikesInFlight) << tally;
    std::cout << c.what << ": " << shop.dots.size() << " dots, " << tally << "\n";
  }
}

}  // namespace
}  // namespace lumark::psoak
