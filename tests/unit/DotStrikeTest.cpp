#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job/Autosave.h"
#include "job/AutosaveLayout.h"
#include "job/DotStrike.h"
#include "support/BmpFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

namespace layout = autosave_layout;
using N = ControlName;
using testing::Harness;

struct Dot {
  int32_t x = 0, y = 0;
};

// A job running on a 20 x 10 map of dots to strike, its file open, on a scripted machine that takes
// every byte.
void RunAJob(Harness& run) {
  run.platform.SetTimer(nullptr);
  run.GoOnline();
  State& s = run.state;
  s.W = 20;
  s.H = 10;
  s.Tones.assign(201, 200);
  s.Pending.assign(201, 3);
  s.JobState = 1;
  s.MemPath = (run.platform.ProgramFolder() / "job.mem").string();
  run.window.sketch.Reset(22, 12, 0);
  run.window(N::Can).enabled = true;
  ASSERT_TRUE(run.program.autosave.OpenJobFile());
}

// A confirmation at a dot, as the machine sends it (machine units: two a dot).
std::vector<uint8_t> StruckAt(int32_t x, int32_t y) {
  const std::vector<uint8_t> body{static_cast<uint8_t>(2 * x), 0, static_cast<uint8_t>(2 * y), 0};
  return {101, body[0], body[1], body[2], body[3], static_cast<uint8_t>(5 + body[0] + body[2])};
}

// One dot struck by that job.
struct DotStrike : ::testing::Test {
  void SetUp() override { RunAJob(h); }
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

// A dot is shown struck once its strike is sent, and recorded once the machine confirms it: each
// entry is counted by the file as it comes, and every 64 the block goes to the disk.
TEST_F(DotStrike, ConfirmedStrikesAreCountedByTheFileAsTheyCome) {
  State& s = h.state;
  h.program.autosave.Save(lumark::Autosave::What::Everything);  // the map, as a job begins
  const auto countInFile = [&] {
    const std::vector<uint8_t> file = testing::ReadFile(s.MemPath);
    return layout::Int32Of(std::span<const uint8_t, 4>(&file.at(0), 4));
  };
  for (int32_t i = 0; i < 65; ++i)
    h.program.strike.AddPset(i % 20, i / 20, 200);
  h.program.out.Flush(10000);
  EXPECT_EQ(s.Pending[64], 0);
  EXPECT_EQ(s.DoneCount, 0) << "sent, not yet known made";
  EXPECT_EQ(countInFile(), 0);

  for (int32_t i = 0; i < 65; ++i) {
    h.driver.Send(StruckAt(i % 20, i / 20));
    h.program.decoder.IncomByte();
    ASSERT_EQ(countInFile(), i + 1) << "written through";
  }
  EXPECT_EQ(s.DoneCount, 65);
  EXPECT_EQ(s.SavedCount, 64);
  EXPECT_EQ(s.DoneRing[0], 64) << "the 65th entry starts the ring again";
  EXPECT_EQ(s.Pending[64], 0);
  EXPECT_EQ(s.ProgressDone, 65);
  EXPECT_EQ(h.window.sketch.At(4, 3), Rgb(0, 0, 200));
  const std::vector<uint8_t> file = testing::ReadFile(s.MemPath);
  const auto entry = [&](int32_t k) {
    const auto at = static_cast<std::size_t>(layout::DoneEntryAt(20, 10, k));
    return layout::Int32Of(std::span<const uint8_t, 4>(&file.at(at), 4));
  };
  EXPECT_EQ(entry(63), 63);
  EXPECT_EQ(entry(64), 64);
  // Behind the block written last, entries that name no dot, where the next ones go.
  EXPECT_EQ(entry(64 + 63), -1);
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

// Ten dots of row 0 sent; the machine's confirmations then fit or do not. One confirmation lost on
// the line, or a few naming dots that were not struck, leave the job going; a machine that passed
// over several strikes, or goes on naming dots not struck, lost its count: the job stops, the
// strikes it did not confirm are pending again, and the operator is told.
TEST_F(DotStrike, ConfirmationsThatStopFittingStopTheJob) {
  const struct {
    const char* what;
    std::vector<Dot> confirmed;
    bool stops;
  } cases[] = {
      {"in order", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
      {"one lost on the line", {{0, 0}, {2, 0}, {3, 0}, {4, 0}}, false},
      {"three naming dots not struck", {{0, 0}, {0, 5}, {1, 5}, {2, 5}, {1, 0}}, false},
      {"four passed over", {{0, 0}, {5, 0}}, true},
      {"four naming dots not struck", {{0, 0}, {0, 5}, {1, 5}, {2, 5}, {3, 5}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness run;
    RunAJob(run);
    State& s = run.state;
    run.program.strike.StartAccount();
    for (int32_t x = 0; x < 10; ++x)
      run.program.strike.AddPset(x, 0, 200);
    run.program.out.Flush(10000);
    for (const Dot& d : c.confirmed)
      run.driver.Send(StruckAt(d.x, d.y));
    run.program.decoder.IncomByte();

    EXPECT_EQ(run.window(N::Can).enabled, !c.stops);
    EXPECT_EQ(s.LinkCode, c.stops ? link_code::kNoMachine : link_code::kOnline);
    if (c.stops) {
      EXPECT_NE(run.window.message.text.find(lumark::DotStrike::kPositionLost), std::string::npos);
      EXPECT_EQ(s.Pending[9], 3) << "the last strike sent was not confirmed";
      EXPECT_EQ(s.Pending[5 * 20], 3) << "nor struck where the machine named";
    }
    run.program.autosave.CloseJobFile();
  }
}

// The machine asks to resynchronise, as a machine switched off and on does at the tail of a command
// it met in the middle, and then confirms the next strikes in order. The doubt asks the machine who
// it is, in front of the next strike's move, and its number tells: kept, the job goes on and what it
// confirmed since is recorded; lost, those strikes are taken back, and were never recorded.
TEST_F(DotStrike, ANumberLostAfterAResynchronisationTakesBackWhatWasConfirmedSince) {
  const std::vector<uint8_t> statusRequest{0, 0, 0, 0, 144, 0, 0};
  for (const uint8_t reported : {uint8_t{0}, uint8_t{255}}) {
    SCOPED_TRACE(int{reported});
    Harness run;
    RunAJob(run);
    State& s = run.state;
    s.MachineNo = 0;
    run.program.strike.StartAccount();
    run.program.strike.AddPset(0, 0, 200);
    run.program.out.Flush(10000);
    run.driver.Send({6});
    run.program.decoder.IncomByte();
    run.driver.ClearRecord();
    for (int32_t x = 1; x < 5; ++x)
      run.program.strike.AddPset(x, 0, 200);
    run.program.out.Flush(10000);
    const std::vector<uint8_t> written = run.driver.Written();
    const auto asked =
        std::search(written.begin(), written.end(), statusRequest.begin(), statusRequest.end());
    ASSERT_NE(asked, written.end());
    EXPECT_EQ(std::count(written.begin(), asked, uint8_t{32}), 0) << "asked before the next strike";
    EXPECT_EQ(std::search(asked + 1, written.end(), statusRequest.begin(), statusRequest.end()),
              written.end())
        << "asked once";
    for (int32_t x = 1; x < 5; ++x)
      run.driver.Send(StruckAt(x, 0));
    run.program.decoder.IncomByte();
    ASSERT_EQ(s.LinkCode, link_code::kOnline);
    EXPECT_EQ(s.DoneCount, 0) << "confirmed in the doubt: not recorded before the number";

    run.driver.Send({100, 35, 6, 28, 55, 8, 0, 0, 0, 0, reported});
    run.program.decoder.IncomByte();
    const bool lost = reported == 255;
    EXPECT_EQ(s.LinkCode, lost ? link_code::kNoMachine : link_code::kOnline);
    EXPECT_EQ(s.Pending[0], 3) << "thrown away by the machine";
    for (int32_t x = 1; x < 5; ++x)
      EXPECT_EQ(s.Pending[static_cast<std::size_t>(x)], lost ? 3 : 0) << x;
    EXPECT_EQ(s.DoneCount, lost ? 0 : 4);
    run.program.autosave.CloseJobFile();
  }
}

}  // namespace
}  // namespace lumark
