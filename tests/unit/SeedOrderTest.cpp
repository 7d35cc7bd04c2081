#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "picture/Halftone.h"
#include "picture/SeedOrder.h"

namespace lumark {
namespace {

using Map = std::vector<uint8_t>;

// The seed list as the halftone describes it: a counting sort by tone of the dots taken by their
// place in the 64 x 64 tile, then by tile row, then by tile column. Indices x + y * W.
std::vector<uint32_t> PlainList(const Map& map, int32_t W, int32_t H, std::vector<std::size_t>& runEnd) {
  const SpiralTables& spiral = Spiral();
  std::vector<std::size_t> next(256, 0);
  for (int32_t i = 0; i < W * H; ++i)
    ++next[map[static_cast<std::size_t>(i)]];
  std::size_t position = 0;
  for (std::size_t t = 0; t < 256; ++t) {
    const std::size_t count = next[t];
    next[t] = position;
    position += count;
  }
  std::vector<uint32_t> list(static_cast<std::size_t>(W * H));
  for (std::size_t k = 0; k < 4096; ++k)
    for (int32_t ty = 0; ty < H; ty += 64)
      for (int32_t tx = 0; tx < W; tx += 64) {
        const int32_t x = tx + spiral.SpiralX[k] + 31;
        const int32_t y = ty + spiral.SpiralY[k] + 31;
        if (x < W && y < H) {
          const auto at = static_cast<uint32_t>(x + y * W);
          list[next[map[at]]++] = at;
        }
      }
  runEnd = next;
  return list;
}

Map Grainy(int32_t W, int32_t H, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> tone(0, 255);
  Map map(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, 0);
  for (std::size_t i = 0; i + 1 < map.size(); ++i) {
    // Runs of black and white among the greys, as the flat parts of a picture have.
    const int t = tone(random);
    map[i] = static_cast<uint8_t>(t < 30 ? 0 : t > 225 ? 255 : t);
  }
  return map;
}

// Each stretch of a list read back through Fill, as the seed walk reads it: from stretch starts
// that cut groups and tones anywhere.
template <typename Tile>
void ExpectTheList(const Map& map, int32_t W, int32_t H) {
  std::vector<std::size_t> runEnd;
  const std::vector<uint32_t> plain = PlainList(map, W, H, runEnd);
  const SeedOrder<Tile> order(map, W, H);
  for (int t = 0; t < 256; ++t)
    ASSERT_EQ(order.RunEnd(t), runEnd[static_cast<std::size_t>(t)]) << "tone " << t;
  for (const std::size_t stretch : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    for (std::size_t first = order.RunEnd(0); first < order.RunEnd(254); first += stretch) {
      std::vector<uint32_t> at(std::min(stretch, order.RunEnd(254) - first));
      order.Fill(first, at);
      for (std::size_t i = 0; i < at.size(); ++i)
        ASSERT_EQ(at[i], plain[first + i]) << W << " x " << H << ", position " << first + i;
    }
  }
}

TEST(SeedOrder, ReadsBackTheListOfEveryDotOfTones1To254) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1},    {4, 4},   {150, 97}, {64, 64},
                                               {65, 129}, {300, 1}, {1, 300}};
  unsigned seed = 1;
  for (const auto& [W, H] : sizes) {
    const Map map = Grainy(W, H, seed++);
    ExpectTheList<uint16_t>(map, W, H);
    // The tile numbers of four bytes that maps of more than 65536 tiles need.
    ExpectTheList<uint32_t>(map, W, H);
  }
}

TEST(SeedOrder, AMapOfOnlyBlackAndWhiteKeepsNoDot) {
  Map map(64 * 70 + 1, 0);
  for (std::size_t i = 0; i < map.size(); i += 3)
    map[i] = 255;
  const SeedOrder<uint16_t> order(map, 64, 70);
  EXPECT_EQ(order.RunEnd(0), order.RunEnd(254));
  EXPECT_EQ(order.RunEnd(255), 64u * 70u);
}

}  // namespace
}  // namespace lumark
