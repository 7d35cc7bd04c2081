#include "machine/PerimeterPath.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumark {
namespace {

using Moves = std::vector<WalkPoint>;

// Runs the walk and records its moves; the operator cancels once `cancelAfter` moves are made.
Moves Walk(int32_t W, int32_t H, WalkPoint start, int cancelAfter = -1) {
  Moves moves;
  const WalkHooks hooks{[&](WalkPoint p) { moves.push_back(p); },
                        [&] { return cancelAfter >= 0 && static_cast<int>(moves.size()) >= cancelAfter; }};
  WalkPerimeter(PlanPerimeter(W, H, start), start, hooks);
  return moves;
}

TEST(PerimeterPath, EntersFromTheNearestEdgeAndRunsOnceAround) {
  // 200 x 100 from (10, 50): left 10, bottom 49, top 50, right 189.
  EXPECT_EQ(Walk(200, 100, {10, 50}),
            (Moves{{10, 50}, {0, 50}, {0, 99}, {199, 99}, {199, 0}, {0, 0}, {0, 50}, {10, 50}, {10, 50}}));
}

TEST(PerimeterPath, EachEdgeStartsWithTheCornerAfterIt) {
  struct Case {
    WalkPoint start;
    WalkPoint entry;
    std::array<WalkPoint, 4> corners;
  };
  const Case cases[] = {
      // Top wins a tie with the left edge: both are 20 away.
      {{20, 20}, {20, 0}, {{{0, 0}, {0, 99}, {199, 99}, {199, 0}}}},
      {{100, 90}, {100, 99}, {{{199, 99}, {199, 0}, {0, 0}, {0, 99}}}},
      {{190, 50}, {199, 50}, {{{199, 0}, {0, 0}, {0, 99}, {199, 99}}}},
      // Bottom wins a tie with the right edge.
      {{190, 90}, {190, 99}, {{{199, 99}, {199, 0}, {0, 0}, {0, 99}}}},
  };
  for (const Case& c : cases) {
    const PerimeterRoute route = PlanPerimeter(200, 100, c.start);
    EXPECT_EQ(route.entry, c.entry) << c.start.x << "," << c.start.y;
    EXPECT_EQ(route.corners, c.corners) << c.start.x << "," << c.start.y;
  }
}

TEST(PerimeterPath, EmptyMapIsWalkedAsOneColumn) {
  // W = H = 0: the column x = 0 from y = 0 to y = -1; the carriage ignores the negative corners.
  EXPECT_EQ(Walk(0, 0, {0, 0}),
            (Moves{{0, 0}, {0, 0}, {0, 0}, {0, -1}, {0, -1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
}

TEST(PerimeterPath, CancelSkipsTheRoundButNotTheReturn) {
  // Cancelled during the first move: straight back to the start.
  EXPECT_EQ(Walk(200, 100, {10, 50}, 1), (Moves{{10, 50}, {10, 50}, {10, 50}}));
  // Cancelled on the edge: the corners are still run, the entry is not visited again.
  EXPECT_EQ(Walk(200, 100, {10, 50}, 3),
            (Moves{{10, 50}, {0, 50}, {0, 99}, {199, 99}, {199, 0}, {0, 0}, {10, 50}, {10, 50}}));
}

TEST(PerimeterPath, FarStartPointKeepsTheEdgesInOrder) {
  // 40000 dots from the top does not wrap round into a small 16-bit distance: the right edge,
  // 4 away, is nearest.
  EXPECT_EQ(PlanPerimeter(10, 10, {5, 40000}).entry, (WalkPoint{9, 40000}));
}

TEST(PerimeterPath, FirstMoveGoesWhereTheCursorStandsAfterOpening) {
  Moves moves;
  const WalkHooks hooks{[&](WalkPoint p) { moves.push_back(p); }, [] { return true; }};
  WalkPerimeter(PlanPerimeter(200, 100, {10, 50}), {12, 52}, hooks);
  EXPECT_EQ(moves, (Moves{{12, 52}, {10, 50}, {10, 50}}));
}

}  // namespace
}  // namespace lumark
