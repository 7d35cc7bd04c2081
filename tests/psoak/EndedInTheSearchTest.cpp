#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "psoak/Workshop.h"
#include "support/BmpFiles.h"

namespace lumark::psoak {
namespace {

constexpr int kPatienceMs = 20000;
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

std::vector<uint8_t> Shaded() {
  return testing::Bmp24(44, 30, [](int32_t x, int32_t y) {
    const auto grey = static_cast<uint8_t>(40 + (x * 5 + y * 3) % 200);
    return testing::Bgr{grey, grey, grey};
  });
}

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
    Workshop shop(temp.path / "job", kSpeed);
    shop.SetUp(Shaded(), c.plotter);
    if (::testing::Test::HasFatalFailure()) return;

    shop.program().Act("start");
    ASSERT_TRUE(shop.WaitUntil(
        [&](const Seen& s) {
          return s.job == 1 && s.total > 0 && s.done * 100 >= s.total * c.unplugAtPercent;
        },
        kPatienceMs));
    shop.Tell("unplug 0");
    ASSERT_TRUE(shop.WaitUntil([](const Seen& s) { return s.recovering; }, kPatienceMs));
    ASSERT_TRUE(shop.SearchFor(kSearchedBeforeTheEndMs));
    if (c.end == End::Kill) {
      shop.program().Stop();  // SIGKILL
    } else {
      shop.program().Act("close");
      ASSERT_TRUE(shop.WaitForItsEnd());
    }
    shop.Tell("plug 0 " + std::to_string(c.plugBackInto));

    shop.ResumeFromTheFile();
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_TRUE(shop.CalledDone()) << shop.program().seen().message;
    const testing::Tally tally = shop.Workpiece();
    EXPECT_EQ(tally.never, 0) << tally;
    EXPECT_EQ(tally.stray, 0) << tally;
    EXPECT_LE(tally.twice, kStrikesInFlight) << tally;
    std::cout << c.what << ": " << shop.Dots() << " dots, " << tally << "\n";
  }
}

}  // namespace
}  // namespace lumark::psoak
