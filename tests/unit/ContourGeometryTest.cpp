/*
 * Checks the tracing of an outline around inked dots, from the coarse occupancy grid to the moves
 * of the walk. Ink is gathered into 16-dot cells, rays cast from outside towards the ink centre
 * stop just before an inked cell, the resulting points are thinned by line of sight, and the walk
 * follows those left and returns to the start. Stages are tested separately on small maps, then
 * together on a drawn picture and on random maps. The walk helper also demands that planning read
 * nothing outside the grid.
 */
#include "machine/ContourGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace lumark {
namespace {

using Moves = std::vector<WalkPoint>;

// Dots lie row by row, at x + y * W. The spare entry keeps the vector non-empty even for a 0 x 0
// map. Coordinates are not checked, so callers must stay inside the map.
struct DotMap {
  int32_t W;
  int32_t H;
  std::vector<uint8_t> tones;  // W * H dots and the spare entry

  DotMap(int32_t w, int32_t h)
      : W(w), H(h), tones(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 1, 0) {}
  void Ink(int32_t x, int32_t y, uint8_t tone = 255) { tones[static_cast<std::size_t>(x + y * W)] = tone; }
  bool Inked(int32_t x, int32_t y) const { return tones[static_cast<std::size_t>(x + y * W)] != 0; }
};

const auto kNeverCancelled = [] { return false; };

// Cancellation counts the moves recorded so far, and a negative cancelAfter never cancels.
// Planning asks the same hook while no move exists yet, so any value from 1 up lets the plan
// finish and takes effect only in the walk.
Moves Walk(const DotMap& map, WalkPoint start, int cancelAfter = -1) {
  Moves moves;
  const WalkHooks hooks{[&](WalkPoint p) { moves.push_back(p); },
                        [&] { return cancelAfter >= 0 && static_cast<int>(moves.size()) >= cancelAfter; }};
  const ContourPlan plan = PlanContour(map.tones, map.W, map.H, start, hooks.cancelled);
  EXPECT_EQ(plan.strayReads, 0);
  WalkContour(plan.points, start, hooks);
  return moves;
}

TEST(OccupancyGrid, RowsAreStrideHApartSoTheLastColumnMeetsTheNextRow) {
  // 40 x 24 dots: h = 2.5 -> 2, v = 1.5 -> 2, so (2 + 1) * (2 + 1) + 1 cells.
  DotMap map(40, 24);
  // Dot (39, 5) has column 39 / 16 = 2 and row 0, so its cell is 2 + 0 * 2 = 2. Dot (0, 16) has
  // column 0 and row 1, giving 0 + 1 * 2 = 2, the same cell.
  map.Ink(39, 5);  // column 2 of row 0 ...
  const InkScan scan = ScanInk(map.tones, map.W, map.H);
  EXPECT_EQ(scan.grid.Stride(), 2);
  EXPECT_EQ(scan.grid.CellCount(), 10u);
  EXPECT_TRUE(scan.grid.InkedAt(0, 16));  // ... is column 0 of row 1
  EXPECT_FALSE(scan.grid.InkedAt(16, 0));
  EXPECT_EQ(scan.grid.CellOf(39, 23), 4);
  EXPECT_EQ((std::pair{scan.box.minX, scan.box.maxX}), (std::pair{39, 39}));
  EXPECT_EQ((std::pair{scan.box.minY, scan.box.maxY}), (std::pair{5, 5}));
}

TEST(ContourGeometry, StartAngleFollowsTheStartPoint) {
  struct Case {
    int32_t dx, dy;
    float theta0;
  };
  // The angle runs from straight down through right, up and left, with x following the sine and y
  // the cosine. Straight down yields a full turn rather than 0. The diagonal case works out to
  // 1.57 / 2 = 0.785, halfway between down and right.
  const Case cases[] = {
      {0, 50, 6.2831f},   // straight down, taken from the lower-left side
      {50, 0, 1.57f},     // right
      {0, -50, 3.1415f},  // up
      {-50, 0, 4.712f},   // left
      {30, 30, (1.57f * 0.70710677f + 1.57f * (1 - 0.70710677f)) / 2},
  };
  for (const Case& c : cases) {
    const std::optional<float> theta0 = StartAngle(c.dx, c.dy);
    ASSERT_TRUE(theta0.has_value());
    EXPECT_FLOAT_EQ(*theta0, c.theta0) << c.dx << "," << c.dy;
  }
  // A start on the centre has no direction, so there is no angle.
  EXPECT_FALSE(StartAngle(0, 0).has_value());
}

TEST(ContourGeometry, EveryRayStopsOneStepBeforeASingleDot) {
  DotMap map(200, 200);
  map.Ink(100, 100);
  const InkScan scan = ScanInk(map.tones, map.W, map.H);
  const WalkPoint centre = InkCentre(scan.box);
  ASSERT_EQ(centre, (WalkPoint{100, 100}));
  const std::optional<float> theta0 = StartAngle(100 - centre.x, 150 - centre.y);
  ASSERT_TRUE(theta0.has_value());
  EXPECT_EQ(*theta0, 6.2831f);

  const RayCast cast = CastRays(scan.grid, centre, *theta0, kNeverCancelled);
  // 628 rays at 0.01 radian apart make 6.28, just about one turn. The array has one entry more,
  // which no ray fills, so it stays (0, 0).
  EXPECT_EQ(cast.rays, 628);
  EXPECT_EQ(cast.missed, 0);
  EXPECT_EQ(cast.points[628], (WalkPoint{0, 0}));

  // The dot's cell covers dots 96..111 both ways. Each stored point is a ray sample (radius R0 - 4n,
  // rounded) outside that cell whose next sample inwards lands in it.
  const auto inCell = [](double x, double y) {
    const double rx = std::nearbyint(x);
    const double ry = std::nearbyint(y);
    return rx >= 96 && rx < 112 && ry >= 96 && ry < 112;
  };
  const double radius0 = StartRadius(centre);
  float theta = *theta0;
  // The angle is built up by repeated float additions; computing k * 0.01f instead would round
  // differently and shift the expected samples.
  for (int k = 0; k < 628; ++k, theta += 0.01f) {
    const WalkPoint p = cast.points[static_cast<std::size_t>(k)];
    const double sx = std::sin(static_cast<double>(theta));
    const double sy = std::cos(static_cast<double>(theta));
    // Projecting the rounded point onto its ray gives its approximate distance from the centre;
    // the next line snaps that to the nearest sample radius, in steps of 4 from the starting
    // radius.
    const double along = (p.x - 100) * sx + (p.y - 100) * sy;
    const double rho = radius0 - 4 * std::round((radius0 - along) / 4);
    const double x = 100 + sx * rho;
    const double y = 100 + sy * rho;
    // Rounding moves a point by at most half a dot on each axis, so by at most about 0.707 in all.
    EXPECT_LE(std::hypot(p.x - x, p.y - y), 0.71) << "ray " << k;
    EXPECT_FALSE(inCell(x, y)) << "ray " << k;
    EXPECT_TRUE(inCell(100 + sx * (rho - 4), 100 + sy * (rho - 4))) << "ray " << k;
  }
}

TEST(ContourGeometry, OnlyReturnsWhenThereIsNothingToTrace) {
  DotMap dot(200, 200);
  dot.Ink(100, 100);
  DotMap blank(200, 200);
  // The case holds its map by reference, so the maps are named variables that outlive the table.
  struct Case {
    const char* what;
    const DotMap& map;
    WalkPoint start;
  };
  const DotMap none(0, 0);
  const DotMap noColumns(0, 7);
  const DotMap noRows(9, 0);
  const Case cases[] = {
      {"cursor on the centre", dot, {100, 100}}, {"no ink", blank, {20, 150}}, {"empty map", none, {3, 4}},
      {"no columns", noColumns, {0, 0}},         {"no rows", noRows, {5, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Walk(c.map, c.start), (Moves{c.start})) << c.what;

  // Two routes lead to the same single move: on the centre no ray is cast at all, while on a blank
  // map all 628 rays are cast and miss.
  const ContourPlan onCentre = PlanContour(dot.tones, 200, 200, {100, 100}, kNeverCancelled);
  EXPECT_FALSE(onCentre.theta0.has_value());
  EXPECT_EQ(onCentre.rays, 0);
  const ContourPlan blankPlan = PlanContour(blank.tones, 200, 200, {20, 150}, kNeverCancelled);
  EXPECT_EQ(blankPlan.rays, 628);
  EXPECT_EQ(blankPlan.missed, 628);
}

// Hand-made outline on a 64 x 64 map with one inked cell, dots 32..47 both ways.
class Thinning : public ::testing::Test {
 protected:
  Thinning() : scan(ScanInkOf()) {}
  static InkScan ScanInkOf() {
    DotMap map(64, 64);
    map.Ink(40, 40);
    return ScanInk(map.tones, map.W, map.H);
  }
  InkScan scan;
};

// Points are tested by a straight line from the current anchor. A visible point is dropped, but
// when a later one is blocked, the point dropped just before it is restored and the blocked one
// becomes the anchor. Here (8, 8) to (56, 56) runs through the inked cell at 32..47.
TEST_F(Thinning, PutsBackThePointBeforeABlockedSegment) {
  OutlinePoints points{};
  points[0] = {8, 8};
  points[1] = {16, 8};   // seen from (8, 8): removed, then put back when (56, 56) is blocked
  points[2] = {56, 56};  // behind the ink: the new anchor
  points[3] = {56, 56};  // equal to the new anchor, before anything was tested from it: stays
  points[4] = {60, 56};  // seen from the anchor: removed
  points[5] = {56, 56};  // equal to the anchor after a test: removed, then put back for (0, 0)
  // Points 6 to 628 are (0, 0): behind the ink from (56, 56), so point 6 anchors; the rest equal it.
  ThinOutline(points, scan.grid);
  OutlinePoints expected;
  expected.fill(kRemovedPoint);
  expected[0] = {8, 8};
  expected[1] = {16, 8};
  expected[2] = {56, 56};
  expected[3] = {56, 56};
  expected[5] = {56, 56};
  expected[6] = {0, 0};
  EXPECT_EQ(points, expected);
}

TEST_F(Thinning, AnAnchorAtTheEndKeepsWhatFollows) {
  OutlinePoints points{};
  points.fill({8, 8});
  // Blocked from (8, 8), so point 626 is put back and 627 becomes the anchor. Point 628 stays
  // although it is in clear sight of 627.
  points[627] = {56, 56};
  points[628] = {60, 60};
  ThinOutline(points, scan.grid);
  EXPECT_EQ(points[0], (WalkPoint{8, 8}));
  EXPECT_TRUE(
      std::all_of(points.begin() + 1, points.begin() + 626, [](WalkPoint p) { return p == kRemovedPoint; }));
  EXPECT_EQ(points[626], (WalkPoint{8, 8}));
  EXPECT_EQ(points[627], (WalkPoint{56, 56}));
  EXPECT_EQ(points[628], (WalkPoint{60, 60}));
}

TEST_F(Thinning, ClearSightRemovesEverythingAfterTheAnchor) {
  OutlinePoints points{};
  // Dots at y = 60 lie in the cell row below the ink, and the last point, left at (0, 0), is
  // reached along the left edge, so no segment is blocked.
  for (int k = 0; k < 628; ++k)
    points[static_cast<std::size_t>(k)] = {4 + k % 20, 60};
  ThinOutline(points, scan.grid);
  EXPECT_EQ(points[0], (WalkPoint{4, 60}));
  EXPECT_TRUE(std::all_of(points.begin() + 1, points.end(), [](WalkPoint p) { return p == kRemovedPoint; }));
}

// A long leg gives its own start and then each multiple of 8 short of its end; the end itself is
// not a move. The 20 dots to (20, 0) give 0, 8 and 16, and the 30 dots down to (25, 30) give 0, 8,
// 16 and 24. Distances count from the listed points, so (25, 0) is 5 from (20, 0), not 9 from the
// last move.
TEST(ContourWalk, StepsOfEightAndStraightToNearPoints) {
  OutlinePoints points;
  points.fill(kRemovedPoint);
  points[0] = {20, 0};
  points[1] = {25, 0};  // 5 away: one move
  points[2] = {0, 0};   // a ray that found nothing: skipped
  points[3] = {25, 30};
  Moves moves;
  WalkContour(points, {0, 0}, {[&](WalkPoint p) { moves.push_back(p); }, kNeverCancelled});
  EXPECT_EQ(moves, (Moves{{0, 0}, {8, 0}, {16, 0}, {25, 0}, {25, 0}, {25, 8}, {25, 16}, {25, 24}, {0, 0}}));
}

// A disc with an L beside it, so the outline has a hollow to bridge.
DotMap DiscAndLetter() {
  DotMap map(240, 200);
  for (int32_t y = 0; y < map.H; ++y) {
    for (int32_t x = 0; x < map.W; ++x) {
      const bool disc = (x - 150) * (x - 150) + (y - 100) * (y - 100) <= 50 * 50;
      const bool stem = x >= 30 && x <= 45 && y >= 40 && y <= 160;
      const bool foot = x >= 30 && x <= 95 && y >= 145 && y <= 160;
      // The tone runs from 1 to 255 and never reaches 0, which would mean no ink; even the
      // faintest tone must count.
      if (disc || stem || foot) map.Ink(x, y, static_cast<uint8_t>(1 + (x + y) % 255));
    }
  }
  return map;
}

TEST(ContourWalk, GoesOnceAroundAPictureWithoutPassingOverItsInk) {
  const DotMap map = DiscAndLetter();
  const WalkPoint start{120, 199};
  const ContourPlan plan = PlanContour(map.tones, map.W, map.H, start, kNeverCancelled);
  EXPECT_EQ(plan.rays, 628);
  EXPECT_EQ(plan.missed, 0);
  const InkScan scan = ScanInk(map.tones, map.W, map.H);
  for (const WalkPoint& p : plan.points) {
    // (0, 0) marks a ray that found nothing, not a place on the outline, so it is not tested.
    if (p.x > 0 || p.y > 0) {
      EXPECT_FALSE(scan.grid.InkedAt(p.x, p.y)) << p.x << "," << p.y;
    }
  }

  const Moves moves = Walk(map, start);
  ASSERT_GT(moves.size(), 40u);
  EXPECT_EQ(moves.front(), start);
  EXPECT_EQ(moves.back(), start);
  const auto passesOverInk = [&](WalkPoint a, WalkPoint b) {
    // 33 samples per move are under a third of a dot apart on the steps of eight, close enough to
    // catch a single inked dot.
    for (int n = 0; n <= 32; ++n) {
      const auto x = static_cast<int32_t>(std::lround(a.x + (b.x - a.x) * n / 32.0));
      const auto y = static_cast<int32_t>(std::lround(a.y + (b.y - a.y) * n / 32.0));
      if (map.Inked(x, y)) return true;
    }
    return false;
  };
  double turned = 0;  // around the middle of the ink, in turns
  for (std::size_t n = 0; n < moves.size(); ++n) {
    const WalkPoint p = moves[n];
    // The bounds are checked before the loop stops at the last move, so the return to the start is
    // covered too.
    ASSERT_TRUE(p.x >= 0 && p.x < map.W && p.y >= 0 && p.y < map.H) << p.x << "," << p.y;
    if (n + 1 == moves.size()) break;
    const WalkPoint q = moves[n + 1];
    EXPECT_FALSE(passesOverInk(p, q))
        << "move " << n << ": " << p.x << "," << p.y << " -> " << q.x << "," << q.y;
    if (n + 2 < moves.size()) {  // all but the last move, which goes straight back to the start
      // Both ends are rounded to whole dots, each by up to about 0.71, which can stretch a step of
      // 8 by about 1.42.
      EXPECT_LE(std::hypot(q.x - p.x, q.y - p.y), 8 + 1.5) << "move " << n;
    }
    // The ink spans x 30..200 and y 40..160, so its middle is (115, 100). A step across the seam
    // of atan2, say from 3.1 to -3.1, would count as -6.2, so the lines below bring it back to
    // about 0.08. The path ends where it began, so the sum is a whole number of turns apart from
    // rounding.
    double step = std::atan2(q.y - 100.0, q.x - 115.0) - std::atan2(p.y - 100.0, p.x - 115.0);
    if (step > std::numbers::pi) step -= 2 * std::numbers::pi;
    if (step < -std::numbers::pi) step += 2 * std::numbers::pi;
    turned += step / (2 * std::numbers::pi);
  }
  // Down, then right: counter-clockwise as the sketch shows it (y grows downwards).
  EXPECT_NEAR(turned, -1.0, 1e-9);
}

TEST(ContourWalk, CancelGoesStraightBackToTheStart) {
  const DotMap map = DiscAndLetter();
  const Moves whole = Walk(map, {120, 199});
  // The moves made before cancelling must match the uncancelled walk, followed by one direct move
  // to the start.
  for (int after : {1, 2, 7}) {
    Moves expected(whole.begin(), whole.begin() + after);
    expected.push_back({120, 199});
    EXPECT_EQ(Walk(map, {120, 199}, after), expected) << "cancelled after " << after;
  }
}

TEST(ContourWalk, NeverLeavesTheGridOnAnyMap) {
  // The fixed seed repeats the same maps with the same standard library; the distributions may
  // give other numbers elsewhere.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    // Sizes start at 0, so maps without rows or columns come up as well.
    const int32_t W = std::uniform_int_distribution<int32_t>(0, 60)(random);
    const int32_t H = std::uniform_int_distribution<int32_t>(0, 60)(random);
    DotMap map(W, H);
    // Density counts in thousandths, so from no ink up to about a tenth of the dots.
    const int density = std::uniform_int_distribution<int>(0, 100)(random);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (std::uniform_int_distribution<int>(0, 999)(random) < density) map.Ink(x, y);
    // The start may lie up to 20 dots outside the map.
    const WalkPoint start{std::uniform_int_distribution<int32_t>(-20, W + 20)(random),
                          std::uniform_int_distribution<int32_t>(-20, H + 20)(random)};

    const Moves moves = Walk(map, start);  // checks that no read left the grid
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), start);
    for (const WalkPoint& p : moves) {
      // A start outside the map widens the allowed area only on its own side, since the walk has
      // to leave from it and come back to it.
      ASSERT_TRUE(p.x >= std::min(start.x, 0) && p.x <= std::max(start.x, W - 1) &&
                  p.y >= std::min(start.y, 0) && p.y <= std::max(start.y, H - 1))
          << W << "x" << H << " from " << start.x << "," << start.y << ": " << p.x << "," << p.y;
    }
  }
}

}  // namespace
}  // namespace lumark
