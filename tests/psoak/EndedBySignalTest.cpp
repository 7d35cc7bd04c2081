#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "psoak/Workshop.h"
#include "settings/ConfFile.h"
#include "support/BmpFiles.h"

namespace lumark::psoak {
namespace {

namespace fs = std::filesystem;

constexpr int kPatienceMs = 20000;
constexpr double kSpeed = 10;

std::vector<uint8_t> Shaded(int32_t W, int32_t H) {
  return testing::Bmp24(W, H, [](int32_t x, int32_t y) {
    const auto grey = static_cast<uint8_t>(40 + (x * 5 + y * 3) % 200);
    return testing::Bgr{grey, grey, grey};
  });
}

fs::path ProgramFolder(const fs::path& work) {
  return work / "data" / "lumark";
}

// The dry runs' folders in the program folder.
std::vector<std::string> DryRunFolders(const fs::path& work) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(ProgramFolder(work), error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("lumark-dry-run-")) found.push_back(it->path().string());
  return found;
}

// What the program left in its temporary folder.
std::vector<std::string> LeftInTmp(const fs::path& work) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(work / "tmp", error), end; !error && it != end; it.increment(error))
    found.push_back(it->path().string());
  return found;
}

// The order conf.ini holds; nothing when there is no conf.ini or it names no order.
std::optional<bool> PlotterInConf(const fs::path& work) {
  const auto bytes = ReadRegularFile(ProgramFolder(work) / "conf.ini", 4096);
  if (!bytes) return std::nullopt;
  return ParseConf(*bytes).plotter;
}

const char* NameOf(int number) {
  return number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : "SIGHUP";
}

struct JobCase {
  int signal;
  bool plotter;
  int atPercent;
  bool inTheSearch;  // the cable pulled first, the signal during the link search
};

// A signal during a job ends the program as closing its window does: the job stops with its file
// complete, the settings are written, nothing of the estimates is left; the job resumed from the
// file after a new start strikes every dot, none twice beyond what was on its way.
TEST(EndedBySignal, AJobResumedAfterTheSignalStrikesEveryDot) {
  const JobCase cases[] = {
      {SIGTERM, false, 40, false},
      {SIGINT, true, 50, false},
      {SIGHUP, false, 30, false},
      {SIGTERM, true, 40, true},
  };
  for (const JobCase& c : cases) {
    const std::string what =
        std::string(NameOf(c.signal)) + (c.inTheSearch ? " in the link search" : " in the job");
    SCOPED_TRACE(what);
    testing::TempDir temp;
    const fs::path work = temp.path / "job";
    Workshop shop(work, kSpeed);
    shop.SetUp(Shaded(44, 30), c.plotter);
    if (::testing::Test::HasFatalFailure()) return;

    shop.program().Act("start");
    ASSERT_TRUE(shop.WaitUntil(
        [&](const Seen& s) { return s.job == 1 && s.total > 0 && s.done * 100 >= s.total * c.atPercent; },
        kPatienceMs));
    // Written at the job's start; only the close writes it again.
    fs::remove(ProgramFolder(work) / "conf.ini");
    if (c.inTheSearch) {
      shop.Tell("unplug 0");
      ASSERT_TRUE(shop.WaitUntil([](const Seen& s) { return s.recovering; }, kPatienceMs));
      ASSERT_TRUE(shop.SearchFor(1000));
    }
    shop.program().Signal(c.signal);
    ASSERT_TRUE(shop.WaitForItsEnd());
    EXPECT_EQ(shop.program().ExitStatus(), 0);
    EXPECT_EQ(PlotterInConf(work), c.plotter);
    EXPECT_EQ(DryRunFolders(work), std::vector<std::string>{});
    EXPECT_EQ(LeftInTmp(work), std::vector<std::string>{});
    if (c.inTheSearch) shop.Tell("plug 0");

    shop.ResumeFromTheFile();
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_TRUE(shop.CalledDone()) << shop.program().seen().message;
    const testing::Tally tally = shop.Workpiece();
    EXPECT_EQ(tally.never, 0) << tally;
    EXPECT_EQ(tally.stray, 0) << tally;
    EXPECT_LE(tally.twice, kStrikesInFlight) << tally;
    std::cout << what << ": " << shop.Dots() << " dots, " << tally << "\n";
  }
}

// A signal while the window's estimates are worked out: their folders go, and a setting changed
// since the settings were last written survives.
TEST(EndedBySignal, AnEstimateLeavesNoFolderAndTheSettingsAreWritten) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(NameOf(signal));
    testing::TempDir temp;
    const fs::path work = temp.path / "job";
    Workshop shop(work, kSpeed);
    // Large enough that its dry runs take a while.
    shop.SetUp(Shaded(1500, 1000), false);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(PlotterInConf(work), false);

    shop.program().Act("order plotter");
    ASSERT_TRUE(shop.WaitUntil([&](const Seen&) { return !DryRunFolders(work).empty(); }, kPatienceMs));
    shop.program().Signal(signal);
    ASSERT_TRUE(shop.WaitForItsEnd());
    EXPECT_EQ(shop.program().ExitStatus(), 0);
    EXPECT_EQ(DryRunFolders(work), std::vector<std::string>{});
    EXPECT_EQ(LeftInTmp(work), std::vector<std::string>{});
    EXPECT_EQ(PlotterInConf(work), true);
  }
}

}  // namespace
}  // namespace lumark::psoak
