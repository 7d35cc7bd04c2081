#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/EngravingHarness.h"

namespace lumark {
namespace {

using testing::EngravingHarness;

// A sparse picture of strokes and specks with empty stretches between them, so that both orders
// pass over dots without work, look nearby, search and give up.
std::vector<uint8_t> Strokes() {
  return testing::Bmp24(40, 30, [](int32_t x, int32_t y) {
    const bool ink = (y >= 3 && y <= 5 && x > 4 && x < 30) || (x >= 9 && x <= 11 && y > 8 && y < 26) ||
                     (x * 7 + y * 13) % 23 == 0;
    return ink ? testing::Bgr{255, 255, 255} : testing::Bgr{0, 0, 0};
  });
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Whole jobs in both orders, with the order switched during the job and with the cable pulled and
// plugged back: the bytes the program writes to the machine are those it has always written.
TEST(JobBytes, WholeJobsWriteTheBytesTheyAlwaysWrote) {
  const struct {
    const char* what;
    bool plotter;
    std::optional<bool> plotterAfter30Strikes;
    uint64_t hash[2];  // without a fault, with a recovery
  } cases[] = {
      {"printer", false, std::nullopt, {7639111086857071636ull, 5943210805118427730ull}},
      {"plotter", true, std::nullopt, {16413623213795354288ull, 13482111913363780683ull}},
      {"plotter, then printer", true, false, {11289101149386481524ull, 931630892627533419ull}},
      {"printer, then plotter", false, true, {8185918843506214350ull, 5943210805118427730ull}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool recovery : {false, true}) {
      SCOPED_TRACE(recovery ? "with a recovery" : "without a fault");
      EngravingHarness run;
      run.LoadPicture(Strokes());
      run.Connect();
      run.state().Xcur = 4;
      run.state().Ycur = 2;
      run.ChooseOrder(c.plotter);
      if (c.plotterAfter30Strikes) {
        // Counted on the machine: the order switches at the same moment of the stream, whatever the
        // program keeps in its done list.
        run.platform.OnYield([&run, plotter = *c.plotterAfter30Strikes] {
          if (run.state().JobState != 1 || run.Strikes() < 30) return false;
          run.ChooseOrder(plotter);
          return true;
        });
      }
      sim::Machine* unplugged = nullptr;
      if (recovery) {
        run.platform.After(1000, [&] {
          unplugged = &run.bus.Unplug(0);
          run.platform.After(2000, [&] { run.bus.Plug(*unplugged, 3); });
        });
      }
      run.wire.Clear();
      run.Engrave(0);
      run.LetTheMachineFinish();
      EXPECT_EQ(run.Strikes(), 175u);
      EXPECT_EQ(Fnv1a(run.wire.WrittenTo(0)), c.hash[recovery ? 1 : 0]);
    }
  }
}

}  // namespace
}  // namespace lumark
