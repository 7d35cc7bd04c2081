#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "psoak/Workshop.h"
#include "support/BmpFiles.h"

namespace lumark::psoak {
namespace {

constexpr int kPatienceMs = 20000;

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 ? value : fallback;
}

// A shaded picture of its seed's size and grain, of a few thousand dots: a job of a few seconds at
// the speed of the machine, so that the kill can fall anywhere in it.
std::vector<uint8_t> PictureOf(std::mt19937& random) {
  const auto uniform = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  const int32_t w = uniform(100, 140);
  const int32_t h = uniform(60, 90);
  const int a = uniform(1, 9);
  const int b = uniform(1, 9);
  return testing::Bmp24(w, h, [=](int32_t x, int32_t y) {
    const auto grey = static_cast<uint8_t>(40 + (x * a + y * b) % 200);
    return testing::Bgr{grey, grey, grey};
  });
}

// The real program is killed (SIGKILL) at a random moment of its job, with nothing else wrong, then
// started again and the job resumed from its file on the restore list. The file names only dots the
// machine has struck, each as soon as it confirmed it: every dot is struck, and the dots struck
// again are at most the strikes that were on their way (the machine made them after the kill).
// LUMARK_PSOAK_KILLS jobs (3 when not set), seeds from LUMARK_PSOAK_SEED on, the machine
// LUMARK_PSOAK_SPEED times faster than a real one (50 when not set).
TEST(KilledAtRandom, AKillCostsAtMostTheStrikesOnTheirWay) {
  const long jobs = FromEnvironment("LUMARK_PSOAK_KILLS", 3);
  const long firstSeed = FromEnvironment("LUMARK_PSOAK_SEED", 1);
  const auto speed = static_cast<double>(FromEnvironment("LUMARK_PSOAK_SPEED", 50));
  std::vector<int> twice;
  for (long job = 0; job < jobs; ++job) {
    const auto seed = static_cast<uint32_t>(firstSeed + job);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const bool plotter = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    const int killAtPercent = std::uniform_int_distribution<int>(5, 95)(random);
    testing::TempDir temp;
    Workshop shop(temp.path / "job", speed);
    shop.SetUp(PictureOf(random), plotter);
    if (::testing::Test::HasFatalFailure()) return;

    shop.program().Act("start");
    ASSERT_TRUE(shop.WaitUntil(
        [&](const Seen& s) { return s.job == 1 && s.total > 0 && s.done * 100 >= s.total * killAtPercent; },
        kPatienceMs));
    shop.program().Stop();  // SIGKILL
    shop.ResumeFromTheFile();
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_TRUE(shop.CalledDone()) << shop.program().seen().message;
    const testing::Tally tally = shop.Workpiece();
    EXPECT_EQ(tally.never, 0) << tally;
    EXPECT_EQ(tally.stray, 0) << tally;
    EXPECT_LE(tally.twice, kStrikesInFlight) << tally;
    twice.push_back(tally.twice);
  }
  const int most = twice.empty() ? 0 : *std::max_element(twice.begin(), twice.end());
  double sum = 0;
  for (const int t : twice)
    sum += t;
  std::cout << twice.size() << " kills at --speed " << speed << ": dots struck twice, at most " << most
            << " a kill, " << (twice.empty() ? 0.0 : sum / static_cast<double>(twice.size()))
            << " on average\n";
}

}  // namespace
}  // namespace lumark::psoak
