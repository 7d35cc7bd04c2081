/*
 * Checks the halftone, which turns a map of tones 0 to 255 into full dots (255) and gaps (0),
 * together with the spiral and the gathering step it rests on. Small maps with known results pin
 * down single rules. Photograph-like maps go through both Halftone and PlainHalftone, and the two
 * results must be equal. Dot (x, y) lies at x + y * W, with one spare entry behind the last dot.
 * Both versions work in place, so the map is copied before they are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/Rounding.h"
#include "picture/Halftone.h"

namespace lumark {
namespace {

using Map = std::vector<uint8_t>;

Map Uniform(int32_t W, int32_t H, uint8_t tone) {
  return Map(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, tone);
}

std::set<std::pair<int, int>> FullDots(const Map& map, int32_t W, int32_t H) {
  std::set<std::pair<int, int>> dots;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (map[static_cast<std::size_t>(x + y * W)] == 255) dots.insert({x, y});
  return dots;
}

// The halftone exactly as the program's behaviour describes it, step by step and without any
// shortcut: the fast implementation must give the same map, bit for bit.
struct PlainHalftone {
  Map& map;
  int32_t W, H;
  const SpiralTables& spiral = Spiral();

  uint8_t& At(int32_t x, int32_t y) { return map[static_cast<std::size_t>(x + y * W)]; }

  // Empties cells along the spiral around the seed until their tones add up to 255, then puts one
  // full dot at their weighted centre. If the walk ends first, nothing is put back: the cells
  // taken stay 0 and no dot appears.
  void BitComp(int32_t X, int32_t Y, uint8_t Cmax) {
    if (X < 0 || X >= W || Y < 0 || Y >= H) return;
    const int v = At(X, Y);
    if (v == 0 || v == 255) return;
    int32_t collected = 0, sumX = 0, sumY = 0;
    for (int k = 0; k <= 4096; ++k) {
      int32_t nx, ny;
      // Swapping the two tables on odd squares mirrors the walk. Entry 1 is (0, -1), so an even
      // seed goes to y - 1 next and an odd one to x - 1.
      if ((X + Y) % 2 == 0) {
        nx = X + spiral.SpiralX[static_cast<std::size_t>(k)];
        ny = Y + spiral.SpiralY[static_cast<std::size_t>(k)];
      } else {
        nx = X + spiral.SpiralY[static_cast<std::size_t>(k)];
        ny = Y + spiral.SpiralX[static_cast<std::size_t>(k)];
      }
      if (nx >= 0 && nx < W && ny >= 0 && ny < H) {
        int32_t u = At(nx, ny);
        if (u >= 1 && u <= 254) {
          At(nx, ny) = 0;
          collected += u;
          if (collected > 255) {
            At(nx, ny) = static_cast<uint8_t>(collected - 255);
            // Only the part of the last cell that was needed counts towards the centre. With 200
            // collected and u = 100, 45 stays in the cell and u becomes 255 + 100 - 300 = 55, so
            // the weights add up to exactly 255, the divisor below.
            u = Cmax + u - collected;
            collected = 255;
          }
          sumX += nx * u;
          sumY += ny * u;
        }
      }
      if (collected == 255) {
        const int32_t cx = static_cast<int32_t>(RoundHalfEven(sumX / 255.0));
        const int32_t cy = static_cast<int32_t>(RoundHalfEven(sumY / 255.0));
        At(cx, cy) = 255;
        return;
      }
    }
  }

  // Seeds are sorted by tone once, before any gathering. The lower half then gathers dots. The map
  // is inverted so that the upper half gathers gaps by the same rule, and is inverted back at the
  // end.
  void Run() {
    std::vector<int32_t> xs(static_cast<std::size_t>(W * H)), ys(xs.size());
    std::vector<int32_t> count(256, 0), start(256, 0);
    for (int32_t i = 0; i < W * H; ++i)
      ++count[map[static_cast<std::size_t>(i)]];
    for (std::size_t t = 1; t < 256; ++t)
      start[t] = start[t - 1] + count[t - 1];
    // One spiral position is taken in all the 64 x 64 tiles before the next position, which
    // settles the order among cells of equal tone. Offsets run from -31 to 32, so adding 31 gives
    // 0 to 63 within a tile.
    for (int k = 0; k < 4096; ++k)
      for (int32_t ty = 0; ty <= H - 1; ty += 64)
        for (int32_t tx = 0; tx <= W - 1; tx += 64) {
          const int32_t x = tx + spiral.SpiralX[static_cast<std::size_t>(k)] + 31;
          const int32_t y = ty + spiral.SpiralY[static_cast<std::size_t>(k)] + 31;
          if (x >= 0 && x < W && y >= 0 && y < H) {
            const auto t = static_cast<std::size_t>(At(x, y));
            xs[static_cast<std::size_t>(start[t])] = x;
            ys[static_cast<std::size_t>(start[t])] = y;
            ++start[t];
          }
        }
    // The filling above has moved start[t] to the end of tone t's cells. This loop therefore runs
    // from the last cell of tone 127 down to the first of tone 1, and the later one runs up from
    // the first of tone 128.
    for (int32_t i = start[127] - 1; i >= start[0]; --i)
      BitComp(xs[static_cast<std::size_t>(i)], ys[static_cast<std::size_t>(i)], 255);
    for (int32_t i = 0; i < W * H; ++i)
      map[static_cast<std::size_t>(i)] = static_cast<uint8_t>(255 - map[static_cast<std::size_t>(i)]);
    for (int32_t i = start[127]; i <= start[255] - 1; ++i)
      BitComp(xs[static_cast<std::size_t>(i)], ys[static_cast<std::size_t>(i)], 255);
    for (int32_t i = 0; i < W * H; ++i)
      map[static_cast<std::size_t>(i)] = static_cast<uint8_t>(255 - map[static_cast<std::size_t>(i)]);
  }
};

TEST(Spiral, BeginsAtTheMiddleCornerAndEndsInTheFarCorner) {
  const SpiralTables& s = Spiral();
  const std::pair<int, int> beginning[] = {{0, 0},  {0, -1},  {-1, -1}, {-1, 0}, {0, 1},  {1, 0}, {1, -1},
                                           {0, -2}, {-1, -2}, {-2, -1}, {-2, 0}, {-1, 1}, {1, 1}};
  for (std::size_t k = 0; k < std::size(beginning); ++k)
    EXPECT_EQ(std::make_pair(s.SpiralX[k], s.SpiralY[k]), beginning[k]) << k;
  EXPECT_EQ(std::make_pair(s.SpiralX[4095], s.SpiralY[4095]), std::make_pair(32, 32));
  EXPECT_EQ(std::make_pair(s.SpiralX[4096], s.SpiralY[4096]), std::make_pair(0, 0));
  std::set<std::pair<int, int>> cells;
  for (std::size_t k = 0; k < 4096; ++k) {
    ASSERT_GE(s.SpiralX[k], -31);
    ASSERT_LE(s.SpiralX[k], 32);
    ASSERT_GE(s.SpiralY[k], -31);
    ASSERT_LE(s.SpiralY[k], 32);
    cells.insert({s.SpiralX[k], s.SpiralY[k]});
  }
  // 4096 different cells within -31 to 32 on both axes fill the 64 x 64 square, so none is missing
  // or repeated.
  EXPECT_EQ(cells.size(), 4096u);
}

// 16 * 64 = 1024 holds 255 four times with 4 left over. That rest is too little for a dot and is
// cleared, so no cell keeps a tone in between.
TEST(Halftone, FourByFourOfTone64GivesFourDots) {
  Map map = Uniform(4, 4, 64);
  Halftone(map, 4, 4);
  EXPECT_EQ(FullDots(map, 4, 4), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {3, 1}, {1, 3}}));
  for (int32_t i = 0; i < 16; ++i) {
    const uint8_t v = map[static_cast<std::size_t>(i)];
    EXPECT_TRUE(v == 0 || v == 255) << i;
  }
}

// Inverted, tone 192 is 63, and 16 * 63 = 1008 holds 255 three times, hence three gaps. The
// remaining 243 is lost.
TEST(Halftone, FourByFourOfTone192LeavesThreeGaps) {
  Map map = Uniform(4, 4, 192);
  Halftone(map, 4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const bool gap = (x == 2 && y == 0) || (x == 1 && y == 2) || (x == 3 && y == 2);
      EXPECT_EQ(map[static_cast<std::size_t>(x + 4 * y)], gap ? 0 : 255) << x << "," << y;
    }
}

// Below 128 the seed is emptied in the first pass and ends as 0. From 128 to 254 it is emptied
// while the map is inverted, so inverting back makes it 255.
TEST(Halftone, ALoneDotCannotGatherAndKeepsWhatItTook) {
  for (int tone = 0; tone <= 255; ++tone) {
    Map map{static_cast<uint8_t>(tone), 0};
    Halftone(map, 1, 1);
    EXPECT_EQ(map[0], tone < 128 ? 0 : 255) << tone;
    EXPECT_EQ(map[1], 0) << "the spare entry is no dot";
  }
}

TEST(Halftone, BlackAndWhiteStayAsTheyAre) {
  for (uint8_t tone : {uint8_t{0}, uint8_t{255}}) {
    Map map = Uniform(70, 70, tone);
    Halftone(map, 70, 70);
    EXPECT_EQ(map, Uniform(70, 70, tone));
  }
}

TEST(Halftone, AUniformToneGivesItsShareOfDots) {
  Map map = Uniform(100, 70, 77);
  Halftone(map, 100, 70);
  const double expected = 100.0 * 70 * 77 / 255;  // 2113.7
  EXPECT_NEAR(static_cast<double>(FullDots(map, 100, 70).size()), expected, 5);
}

TEST(BitComp, ASeedOnAnOddSquareWalksTheMirroredSpiral) {
  // Seed (1, 2): x + y odd, so its second neighbour is (0, 2); an even seed would take (1, 1).
  Map map(3 * 3 + 1, 0);
  const auto at = [&](int x, int y) -> uint8_t& { return map[static_cast<std::size_t>(x + 3 * y)]; };
  at(1, 2) = 200;
  at(0, 2) = 100;
  at(1, 1) = 100;
  Bit_COMP(map, 3, 3, 1, 2, 255);
  EXPECT_EQ(at(0, 2), 45);   // 300 - 255: the part not needed stays
  EXPECT_EQ(at(1, 1), 100);  // untouched
  EXPECT_EQ(at(1, 2), 255);  // centre (200 + 0 * 55) / 255, (2 * 255) / 255 rounds to (1, 2)

  // The same picture seeded on an even square takes (1, 1) second.
  Map even(3 * 3 + 1, 0);
  // From (1, 1) the walk reaches (1, 0) next and is full there: 200 + 100 leaves 45, and (0, 1)
  // keeps its 100.
  even[1 + 3 * 1] = 200;
  even[1 + 3 * 0] = 100;
  even[0 + 3 * 1] = 100;
  Bit_COMP(even, 3, 3, 1, 1, 255);
  EXPECT_EQ(even[1 + 3 * 0], 45);
  EXPECT_EQ(even[0 + 3 * 1], 100);
}

TEST(BitComp, SeedsOutsideTheMapOrOfFullTonesDoNothing) {
  Map map = Uniform(3, 3, 128);
  map[4] = 255;
  const Map before = map;
  Bit_COMP(map, 3, 3, -1, 0, 255);
  Bit_COMP(map, 3, 3, 3, 0, 255);
  Bit_COMP(map, 3, 3, 0, 3, 255);
  Bit_COMP(map, 3, 3, 1, 1, 255);
  EXPECT_EQ(map, before);
}

// Photograph-like maps: smooth shading, an edge, noise and flat black and white areas, in sizes
// that put seeds on every edge of the map and deep inside it.
Map PhotoLike(int32_t W, int32_t H, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-20, 20);
  Map map(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, 0);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // The shading stays within 28 to 228, so noise of 20 cannot bring it to 0 or 255. The flat
      // areas at 250 and 3 can pass those limits, and the clamp keeps them from wrapping around in
      // the uint8_t.
      double v = 128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07);
      if (x > W / 2 && y < H / 3) v = 250;
      if (x < W / 5 && y > H / 2) v = 3;
      const int tone = std::clamp(static_cast<int>(v) + noise(random), 0, 255);
      map[static_cast<std::size_t>(x + y * W)] = static_cast<uint8_t>(tone);
    }
  return map;
}

TEST(Halftone, GivesTheDescribedMapBitForBit) {
  const std::pair<int32_t, int32_t> sizes[] = {{150, 97}, {64, 64}, {65, 129}, {300, 200},
                                               {1, 300},  {300, 1}, {33, 7}};
  unsigned seed = 1;
  for (const auto& [W, H] : sizes) {
    Map fast = PhotoLike(W, H, seed++);
    Map plain = fast;
    Halftone(fast, W, H);
    PlainHalftone{plain, W, H}.Run();
    EXPECT_EQ(fast, plain) << W << " x " << H;
  }
}

TEST(Halftone, ReportsProgressEvery4096SeedsAndAllDotsAtTheEnd) {
  Map map = PhotoLike(200, 100, 7);
  std::vector<int64_t> reports;
  Halftone(map, 200, 100, [&](int64_t seeds) { reports.push_back(seeds); });
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.back(), 200 * 100);
  for (std::size_t i = 1; i < reports.size(); ++i)
    EXPECT_GT(reports[i], reports[i - 1]);
}

}  // namespace
}  // namespace lumark
