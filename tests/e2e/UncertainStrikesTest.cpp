#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/EngravingHarness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;
using testing::Dot;
using testing::EngravingHarness;
using testing::NeedlePoint;
using testing::Tally;

constexpr int32_t kW = 36;
constexpr int32_t kH = 24;
// Strikes a machine can hold unconfirmed: its receive buffer full of the shortest move (4 bytes)
// and strike (1), and the one it is executing.
constexpr int kStrikesInFlight = 256 / (4 + 1) + 1;
constexpr std::size_t kStrikesBeforeTheFault = 150;
constexpr int32_t kSearchedBeforeTheBreakMs = 2000;

// What makes the strikes of the machine uncertain.
enum class Fault {
  LostLink,    // the cable pulled; the program searches for the machine
  Resync,      // a command arrives garbled: the machine throws away what follows and asks to resynchronise
  PowerCycle,  // switched off and on: the machine loses what its chip held and counts afresh
};
// How the program ends while they are.
enum class End { Kill, Close };

struct Case {
  const char* what;
  Fault fault;
  End end;
  bool plotter;
};

// Thrown from a yield of the program: it is gone at that moment, as after kill -9.
struct Killed {};

// The job of one case, broken off by its fault and then by the end of the program at the moment
// the strikes are uncertain.
class BrokenJob {
 public:
  explicit BrokenJob(const Case& c) : case_(c) {
    run.LoadPicture(testing::ShadedPortrait(kW, kH));
    dots = run.DotsToStrike();
    run.Connect();
    run.state().Xcur = 5;
    run.state().Ycur = 2;
    run.ChooseOrder(c.plotter);
    file = run.state().MemPath;
  }

  // "Старт", the fault once the machine has struck some dots, the end while the strikes it makes
  // uncertain are not settled; the machine then works off what it still holds.
  void RunToTheEnd() {
    run.platform.OnYield([this] {
      if (run.Strikes() < kStrikesBeforeTheFault) return false;
      Inject();
      return true;
    });
    if (case_.end == End::Kill) {
      EXPECT_THROW(run.Engrave(0), Killed);
    } else {
      EXPECT_THROW(run.Engrave(0), testing::ProgramEnded);
    }
    ASSERT_TRUE(ended_) << "the program ended before its moment";
    run.Kill();
    run.platform.ClearActions();
    if (unplugged_ != nullptr) run.bus.Plug(*unplugged_, 0);
    run.LetTheMachineFinish();
  }

  // The program started again, the machine selected, the file loaded from the restore list,
  // "Продолжить" after the operator aligned the carriage.
  void Resume() {
    strikesBeforeTheRestart_ = run.Strikes();
    run.StartProgram();
    run.Connect();
    ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
    run.program().message.Hide();
    ASSERT_EQ(run.LoadFirstFileOfTheRestoreList().size(), 1u);
    run.Engrave(1);
  }

  // Where the needle came down: a reset machine counted from 0 where its carriage stood until the
  // program declared the carriage's place again.
  Tally Workpiece() {
    std::vector<NeedlePoint> needle;
    const auto& workpiece = run.machine().Workpiece();
    for (std::size_t i = 0; i < workpiece.size(); ++i) {
      const bool shifted = resetAt_ > 0 && i >= resetAt_ && i < strikesBeforeTheRestart_;
      needle.push_back(
          {workpiece[i].x + (shifted ? shift_.x : 0), workpiece[i].y + (shifted ? shift_.y : 0)});
    }
    return testing::TallyStrikes(needle, dots);
  }
  // Strikes the reset machine made in its new count.
  int StrikesInTheNewCount() const {
    return resetAt_ > 0 ? static_cast<int>(strikesBeforeTheRestart_ - resetAt_) : 0;
  }

  EngravingHarness run;
  std::vector<Dot> dots;
  std::string file;

 private:
  void Inject() {
    switch (case_.fault) {
      case Fault::LostLink: {
        unplugged_ = &run.bus.Unplug(0);
        const int64_t searchFrom = run.platform.clock().NowMs();
        EndWhen([this, searchFrom] {
          return run.state().Link.Searching() &&
                 run.platform.clock().NowMs() - searchFrom >= kSearchedBeforeTheBreakMs;
        });
        break;
      }
      case Fault::Resync:
        run.bus.Garble(0);
        // Inside the answer to the machine's request, before the strikes it threw away are settled.
        EndWhen([this] { return run.state().LinkStats[1] > 0; });
        break;
      case Fault::PowerCycle:
        resetAt_ = run.Strikes();
        shift_ = {run.machine().X(), run.machine().Y()};
        run.bus.PowerCycle(0);
        // The machine strikes in its new count; the job has not stopped yet.
        EndWhen(
            [this] { return run.Strikes() >= resetAt_ + 3 && run.state().LinkCode == link_code::kOnline; });
        break;
    }
  }

  void EndWhen(std::function<bool()> moment) {
    run.platform.OnYield([this, moment = std::move(moment)] {
      if (run.state().JobState != 1 || !moment()) return false;
      ended_ = true;
      if (case_.end == End::Kill) throw Killed{};
      run.program().lifecycle.Form_QueryUnload(0, 0);
      return true;
    });
  }

  Case case_;
  sim::Machine* unplugged_ = nullptr;
  std::size_t resetAt_ = 0;
  NeedlePoint shift_;
  std::size_t strikesBeforeTheRestart_ = 0;
  bool ended_ = false;
};

// The program is killed or its window closed while strikes it sent are uncertain: the link to the
// machine lost and searched for, the machine's request to resynchronise being answered, or the
// machine switched off and on and confirming in its new count. The file left behind claims no
// strike the machine may not have made: the program started again resumes from it and every dot of
// the map is struck, none more than once but for the strikes that were on their way.
TEST(UncertainStrikes, AFileLeftWhileStrikesAreUncertainResumesEveryDot) {
  const Case cases[] = {
      {"printer, killed in the link search", Fault::LostLink, End::Kill, false},
      {"plotter, killed in the link search", Fault::LostLink, End::Kill, true},
      {"printer, closed in the link search", Fault::LostLink, End::Close, false},
      {"plotter, closed in the link search", Fault::LostLink, End::Close, true},
      {"printer, killed as a resynchronisation is answered", Fault::Resync, End::Kill, false},
      {"plotter, killed as a resynchronisation is answered", Fault::Resync, End::Kill, true},
      {"printer, killed while a reset machine confirms in its new count", Fault::PowerCycle, End::Kill,
       false},
      {"plotter, killed while a reset machine confirms in its new count", Fault::PowerCycle, End::Kill, true},
      {"printer, closed while a reset machine confirms in its new count", Fault::PowerCycle, End::Close,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrokenJob job(c);
    job.RunToTheEnd();
    ASSERT_TRUE(fs::exists(job.file));
    ASSERT_LT(job.run.Strikes(), job.dots.size());
    job.Resume();

    const Tally tally = job.Workpiece();
    EXPECT_EQ(tally.never, 0) << tally;
    EXPECT_LE(tally.twice, kStrikesInFlight + job.StrikesInTheNewCount()) << tally;
    EXPECT_LE(tally.stray, job.StrikesInTheNewCount()) << tally;
    EXPECT_EQ(job.run.window().message.text, "\r\rГравировка выполнена");
    EXPECT_FALSE(fs::exists(job.file));
  }
}

// The window is closed while the link search asks a device who it is, and that device is another
// machine on the bus: nothing it answers is taken for the job's machine. The program ends, the other
// machine neither moved nor struck, and the resume from the file strikes every dot.
TEST(UncertainStrikes, AWindowClosedWhileTheSearchAsksAnotherMachineEndsTheProgram) {
  EngravingHarness run;
  run.LoadPicture(testing::ShadedPortrait(kW, kH));
  const std::vector<Dot> dots = run.DotsToStrike();
  run.Connect();
  run.state().Xcur = 5;
  run.state().Ycur = 2;
  const std::string file = run.state().MemPath;
  sim::Machine& other = run.bus.Add(1);
  sim::Machine* unplugged = nullptr;
  bool closed = false;
  run.platform.OnYield([&] {
    if (run.Strikes() < kStrikesBeforeTheFault) return false;
    unplugged = &run.bus.Unplug(0);
    run.platform.OnYield([&] {
      // Online for a moment: the search has opened the other machine and asks it.
      if (!run.state().Link.Searching() || run.state().LinkCode != link_code::kOnline) return false;
      closed = true;
      run.program().lifecycle.Form_QueryUnload(0, 0);
      return true;
    });
    return true;
  });
  EXPECT_THROW(run.Engrave(0), testing::ProgramEnded);
  ASSERT_TRUE(closed);
  run.Kill();
  run.platform.ClearActions();
  run.bus.Sync();
  EXPECT_EQ(other.Counters().moves, 0);
  EXPECT_EQ(other.Counters().strikes, 0);

  run.bus.Plug(*unplugged, 0);
  run.LetTheMachineFinish();
  run.StartProgram();
  run.Connect();
  ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
  run.program().message.Hide();
  ASSERT_EQ(run.LoadFirstFileOfTheRestoreList().size(), 1u);
  run.Engrave(1);
  const Tally tally = run.TallyWorkpiece(dots);
  EXPECT_EQ(tally.never, 0) << tally;
  EXPECT_LE(tally.twice, kStrikesInFlight) << tally;
  EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace lumark
