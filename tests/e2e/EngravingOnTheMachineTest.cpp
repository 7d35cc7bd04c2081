#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "job/AutosaveLayout.h"
#include "support/EngravingHarness.h"
#include "support/WireCommands.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
namespace layout = autosave_layout;
using N = ControlName;
using testing::Dot;
using testing::EngravingHarness;
using testing::Tally;

constexpr int32_t kW = 36;
constexpr int32_t kH = 24;
constexpr Tally kExact{0, 0, 0};

// A portrait-like picture: a shaded field with a black band across rows 6 to 9, which holds no work.
std::vector<uint8_t> Portrait() {
  return testing::Bmp24(kW, kH, [](int32_t x, int32_t y) {
    if (y >= 6 && y <= 9) return testing::Bgr{0, 0, 0};
    const auto grey = static_cast<uint8_t>(60 + (x * 7 + y * 5) % 190);
    return testing::Bgr{grey, grey, grey};
  });
}

// The printer order: row 0 left to right, then every further row that holds work, each the other
// way than the last; rows without work are passed over.
std::vector<Dot> Serpentine(const std::vector<Dot>& dots) {
  std::vector<Dot> order;
  int direction = 1;
  for (int32_t y = 0; y < kH; ++y) {
    std::vector<Dot> row;
    for (const Dot& d : dots)
      if (d.y == y) row.push_back(d);
    if (row.empty() && y > 0) continue;
    if (direction < 0) std::reverse(row.begin(), row.end());
    order.insert(order.end(), row.begin(), row.end());
    direction = -direction;
  }
  return order;
}

int32_t Int32At(const std::vector<uint8_t>& file, int64_t offset) {
  return layout::Int32Of(std::span<const uint8_t, 4>(&file.at(static_cast<std::size_t>(offset)), 4));
}

// A job on the portrait with the one machine: loaded, connected through the machine list, the
// cursor at (5, 2).
struct EngravingOnTheMachine : ::testing::Test {
  void SetUp() override {
    h.LoadPicture(Portrait());
    ASSERT_EQ(h.state().W, kW);
    dots = h.DotsToStrike();
    ASSERT_GT(dots.size(), 300u);
    h.Connect();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.state().Xcur = 5;
    h.state().Ycur = 2;
    memPath = h.state().MemPath;
  }
  // "Отмена" once the machine has struck `strikes` dots.
  void CancelAfter(std::size_t strikes) {
    h.platform.OnYield([this, strikes] {
      if (h.Strikes() < strikes) return false;
      h.program().Click(N::Can);
      return true;
    });
  }
  void ExpectCompleted() {
    EXPECT_TRUE(h.window().message.visible);
    EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");  // pushed down in the window
    EXPECT_EQ(h.window().message.icon, 0);
    EXPECT_FALSE(fs::exists(memPath));
    EXPECT_EQ(h.state().MemPath, memPath) << "the name stays";
    EXPECT_EQ(h.state().JobState, 0);
    EXPECT_EQ(h.state().JobStartX, -1);
    EXPECT_FALSE(h.window()(N::Can).enabled);
    EXPECT_EQ(h.window().form.caption.find("Гравировка"), std::string::npos);
    EXPECT_EQ(h.machine().X(), 2 * 5);
    EXPECT_EQ(h.machine().Y(), 2 * 2);
    EXPECT_FALSE(h.machine().DrivesOn());
  }

  EngravingHarness h;
  std::vector<Dot> dots;
  std::string memPath;
};

TEST_F(EngravingOnTheMachine, PrinterJobStrikesEveryDotOnceInTheSerpentine) {
  std::string captionDuringTheJob;
  h.platform.OnYield([&] {
    if (h.Strikes() < 10) return false;
    captionDuringTheJob = h.window().form.caption;
    return true;
  });
  h.wire.Clear();
  h.Engrave(0);

  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  EXPECT_EQ(h.StruckDots(), Serpentine(dots));
  EXPECT_EQ(captionDuringTheJob, h.window().form.caption + " (Гравировка)");
  ExpectCompleted();
  // The carriage goes only to the dots it strikes and back to the start point: no move into the
  // rows without work.
  for (const testing::MachinePoint& target : testing::MoveTargets(h.wire.WrittenTo(0))) {
    const Dot dot{target.x / 2, target.y / 2};
    const bool struck = std::find(dots.begin(), dots.end(), dot) != dots.end();
    EXPECT_TRUE(struck || dot == (Dot{5, 2})) << dot.x << "," << dot.y;
  }
  EXPECT_EQ(h.state().ProgressDone, static_cast<double>(dots.size()));
  EXPECT_EQ(h.state().ProgressTotal, static_cast<double>(dots.size()));
}

TEST_F(EngravingOnTheMachine, PlotterJobTakesTheNearestDotFirst) {
  // A map set in place: the first dot, one below it, from there one dot three to the right and one
  // three to the left, then one directly below the right one and another six to its right; and a
  // field of 600 dots further down.
  State& s = h.state();
  s.W = 40;
  s.H = 30;
  s.Tones.assign(40 * 30 + 1, 0);
  const auto ink = [&](int32_t x, int32_t y) { s.Tones[static_cast<std::size_t>(x + y * 40)] = 255; };
  for (const Dot d : {Dot{10, 0}, Dot{10, 1}, Dot{13, 1}, Dot{7, 1}, Dot{13, 2}, Dot{19, 1}})
    ink(d.x, d.y);
  for (int32_t y = 15; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ink(x, y);
  s.Pending.assign(s.Tones.size(), 3);
  h.program().sketch.See();
  dots = h.DotsToStrike();

  h.ChooseOrder(true);
  h.Engrave(0);

  const std::vector<Dot> struck = h.StruckDots();
  ASSERT_GE(struck.size(), 4u);
  // The first dot in reading order, the one below it, then right before left at equal distance,
  // then the dot below before the one six to the right.
  EXPECT_EQ(std::vector<Dot>(struck.begin(), struck.begin() + 4),
            (std::vector<Dot>{{10, 0}, {10, 1}, {13, 1}, {13, 2}}));
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
}

TEST_F(EngravingOnTheMachine, CancelledJobResumesFromTheRestorePanel) {
  CancelAfter(130);
  h.Engrave(0);
  const std::size_t before = h.Strikes();
  ASSERT_GE(before, 130u);
  ASSERT_LT(before, dots.size());
  EXPECT_EQ(h.state().JobState, 0);
  EXPECT_FALSE(h.window().message.visible);
  EXPECT_EQ(h.machine().X(), 2 * 5) << "back at the start point";
  EXPECT_EQ(h.machine().Y(), 2 * 2);

  // The file: the header with the start point as its cursor, the tones, and the done list, which
  // names every dot struck (each once as sent and once as confirmed) and nothing else.
  const std::vector<uint8_t> file = h.MemFile(memPath);
  const State& s = h.state();
  ASSERT_GE(file.size(), 24u);
  EXPECT_EQ(Int32At(file, 4), kW);
  EXPECT_EQ(Int32At(file, 8), kH);
  EXPECT_EQ((Dot{Int32At(file, 12), Int32At(file, 16)}), (Dot{5, 2}));
  EXPECT_EQ(Int32At(file, 20), 1);
  const int32_t doneCount = Int32At(file, 0);
  EXPECT_EQ(doneCount, s.DoneCount);
  EXPECT_EQ(doneCount, static_cast<int32_t>(2 * before));
  ASSERT_GE(static_cast<int64_t>(file.size()), layout::DoneEntryAt(kW, kH, doneCount));
  std::vector<Dot> named;
  for (int32_t k = 0; k < doneCount; ++k) {
    const int32_t entry = Int32At(file, layout::DoneEntryAt(kW, kH, k));
    named.push_back({entry % kW, entry / kW});
  }
  std::vector<Dot> struck = h.StruckDots();
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  std::sort(struck.begin(), struck.end());
  EXPECT_EQ(named, struck);

  // A fresh picture in memory: loading the file from the list brings back the map and clears
  // exactly the marks of the dots struck.
  h.LoadPicture(testing::GreyBmp24(8, 8, 255));
  h.Connect();
  h.program().Click(N::VisSovm, 1);
  Control& list = h.window()(N::File2);
  ASSERT_EQ(list.items, std::vector<std::string>{fs::path(memPath).filename().string()});
  h.platform.RunFor(150);
  list.listIndex = 0;
  h.program().Click(N::File2);
  ASSERT_EQ(s.W, kW);
  ASSERT_EQ(s.H, kH);
  EXPECT_EQ(s.MemPath, memPath);
  EXPECT_EQ(s.MemOpen, 0);
  EXPECT_EQ(s.DoneCount, doneCount);
  EXPECT_EQ(s.SavedCount, doneCount);
  EXPECT_EQ((Dot{s.Xcur, s.Ycur}), (Dot{5, 2}));
  EXPECT_EQ(h.DotsToStrike(), dots);
  for (const Dot& d : dots) {
    const bool wasStruck = std::binary_search(struck.begin(), struck.end(), d);
    EXPECT_EQ(s.Pending[static_cast<std::size_t>(d.x + d.y * kW)], wasStruck ? 0 : 3) << d.x << "," << d.y;
  }

  h.Engrave(1);
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact) << "the two runs together";
  ExpectCompleted();
  EXPECT_GT(s.DoneCount, doneCount) << "the list went on behind its last entry";
}

TEST_F(EngravingOnTheMachine, CancelledJobContinuesFromMemory) {
  CancelAfter(200);
  h.Engrave(0);
  const int32_t doneCount = h.state().DoneCount;
  ASSERT_LT(h.Strikes(), dots.size());
  h.program().Click(N::VisSovm, 1);
  h.Engrave(1);
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
  EXPECT_GT(h.state().DoneCount, doneCount);
}

}  // namespace
}  // namespace lumark
