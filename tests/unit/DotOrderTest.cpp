#include "job/DotOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace lumark {
namespace {

// A small map and the job around an order, as the engraving run drives it: each selected order
// gets turns, and the dots it names are struck (their marks cleared, the cursor set there).
struct SmallJob : SearchHost {
  SmallJob(int32_t width, int32_t height, const std::vector<Dot>& ink)
      : W(width), H(height), pending(static_cast<std::size_t>(width * height + 1), 0) {
    for (const Dot& d : ink)
      Mark(d);
  }

  void Mark(Dot d) { pending[static_cast<std::size_t>(d.x + d.y * W)] = 3; }

  Dot Cursor() const override { return cursor; }
  bool Cancelled() const override { return false; }
  bool Online() const override { return online; }
  bool StillSelected() const override { return true; }
  bool TakeLinkReopened() override { return std::exchange(linkReopened, false); }
  void TakeBackLostStrikes() override {
    ++takeBacks;
    if (takeBack) takeBack();
  }
  void KeepAlive() override { ++keepAlives; }
  void KeepAliveBySending() override { ++sendingKeepAlives; }

  // One turn of the order; the kind it ended with.
  NextDot::Kind Turn(DotOrder& order) {
    const DotMap map(W, H, pending);
    for (;;) {
      const NextDot next = order.Next(map, *this);
      if (next.kind != NextDot::Kind::Strike) return next.kind;
      pending[static_cast<std::size_t>(next.dot.x + next.dot.y * W)] = 0;
      cursor = next.dot;
      struck.push_back(next.dot);
      if (afterStrike) afterStrike(next.dot);
    }
  }
  // Turns until the order finds the job over; the number of turns.
  int Run(DotOrder& order) {
    int turns = 1;
    while (Turn(order) != NextDot::Kind::JobOver && turns < 100)
      ++turns;
    return turns;
  }

  int32_t W;
  int32_t H;
  std::vector<uint8_t> pending;
  Dot cursor;
  bool online = true;
  bool linkReopened = false;
  std::function<void()> takeBack;
  std::function<void(Dot)> afterStrike;
  std::vector<Dot> struck;
  int takeBacks = 0;
  int keepAlives = 0;
  int sendingKeepAlives = 0;
};

std::vector<Dot> Field(int32_t W, int32_t H) {
  std::vector<Dot> dots;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      dots.push_back({x, y});
  return dots;
}

// A map of w x h with ink at the listed dots, and the order its dots are to be struck in.
struct OrderCase {
  const char* what;
  int32_t w;
  int32_t h;
  std::vector<Dot> ink;
  std::vector<Dot> order;
};

std::vector<Dot> Prefix(const std::vector<Dot>& dots, std::size_t n) {
  return {dots.begin(), dots.begin() + static_cast<std::ptrdiff_t>(std::min(n, dots.size()))};
}

TEST(PrinterOrder, StrikesTheRowsInASerpentinePassingOverRowsWithoutWork) {
  const OrderCase cases[] = {
      {"a full map",
       3,
       3,
       Field(3, 3),
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}},
      {"rows 0 and 5 only", 4, 6, {{1, 0}, {3, 0}, {0, 5}, {2, 5}}, {{1, 0}, {3, 0}, {2, 5}, {0, 5}}},
      {"an empty first row, walked all the same", 3, 3, {{0, 1}, {2, 1}, {1, 2}}, {{2, 1}, {0, 1}, {1, 2}}},
      {"nothing to strike", 3, 2, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmallJob job(c.w, c.h, c.ink);
    const auto order = MakeDotOrder(JobOrder::Printer);
    EXPECT_EQ(job.Run(*order), 1);
    EXPECT_EQ(job.struck, c.order);
    EXPECT_EQ(job.takeBacks, 0);
  }
}

// After a reopening of the link, here at the first dot of a row, the strikes lost are taken back
// and the scan goes five rows back, not above row 0, in its own column and direction.
TEST(PrinterOrder, BacksUpFiveRowsAfterTheLinkIsReopened) {
  const struct {
    int32_t row;
    std::vector<Dot> next;
  } cases[] = {
      {10, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
      {3, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
      {11, {{3, 6}, {2, 6}, {1, 6}, {0, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    SmallJob job(4, 12, Field(4, 12));
    const auto order = MakeDotOrder(JobOrder::Printer);
    bool reopened = false;
    std::size_t strikesAtReopening = 0;
    job.afterStrike = [&](Dot d) {
      if (reopened || d.y != c.row) return;
      reopened = true;
      job.linkReopened = true;
      strikesAtReopening = job.struck.size();
    };
    job.takeBack = [&] {
      for (int32_t y = 0; y < c.row; ++y)
        for (int32_t x = 0; x < 4; ++x)
          job.Mark({x, y});
    };
    job.Turn(*order);
    EXPECT_EQ(job.takeBacks, 1);
    const std::vector<Dot> after(job.struck.begin() + static_cast<std::ptrdiff_t>(strikesAtReopening),
                                 job.struck.end());
    EXPECT_EQ(Prefix(after, 4), c.next);
  }
}

// A pass that leaves dots pending (struck again behind the scan) is followed by another one from
// (0, 0) while the link holds; without the link the job is over.
TEST(PrinterOrder, FurtherPassWhileDotsAreLeftAndTheLinkHolds) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online);
    SmallJob job(3, 2, Field(3, 2));
    job.afterStrike = [&](Dot d) {
      if (d == Dot{2, 1}) job.Mark({1, 0});
      job.online = online;
    };
    const auto order = MakeDotOrder(JobOrder::Printer);
    EXPECT_EQ(job.Run(*order), online ? 2 : 1);
    EXPECT_EQ(job.struck.back(), online ? (Dot{1, 0}) : (Dot{0, 1}));
  }
}

TEST(PlotterOrder, TakesTheNearestDotThatItsSearchFinds) {
  const OrderCase cases[] = {
      {"the first dot in reading order", 8, 3, {{5, 2}, {6, 1}, {2, 1}}, {{2, 1}, {6, 1}, {5, 2}}},
      {"right before left at equal distance",
       20,
       2,
       {{10, 0}, {10, 1}, {13, 1}, {7, 1}},
       {{10, 0}, {10, 1}, {13, 1}}},
      {"below before six to the right", 20, 3, {{10, 0}, {10, 1}, {16, 0}}, {{10, 0}, {10, 1}}},
      {"five to the right before the one below", 40, 3, {{10, 0}, {15, 0}, {10, 1}}, {{10, 0}, {15, 0}}},
      {"five to the left before the one below",
       40,
       3,
       {{10, 0}, {10, 1}, {5, 1}, {10, 2}},
       {{10, 0}, {10, 1}, {5, 1}}},
      {"above when nothing else is near", 20, 3, {{10, 0}, {4, 1}, {4, 2}}, {{10, 0}, {4, 2}, {4, 1}}},
      {"the spiral past the map's height", 40, 2, {{10, 0}, {30, 0}, {7, 1}}, {{10, 0}, {7, 1}, {30, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmallJob job(c.w, c.h, c.ink);
    const auto order = MakeDotOrder(JobOrder::Plotter);
    job.Run(*order);
    EXPECT_EQ(job.struck.size(), c.ink.size());
    EXPECT_EQ(Prefix(job.struck, c.order.size()), c.order);
  }
}

// The spiral gives up once its leg would be longer than the map is high and wide: each dot it
// looks at is one keep-alive by sending, and the next turn scans the map in reading order.
TEST(PlotterOrder, SpiralGivesUpPastTheMapBothWays) {
  const struct {
    int32_t w;
    int32_t h;
    int looks;
  } cases[] = {
      {3, 1, 1 + 1 + 2 + 2 + 3 + 3},
      {1, 3, 1 + 1 + 2 + 2 + 3 + 3},
      {4, 1, 1 + 1 + 2 + 2 + 3 + 3 + 4 + 4},
      {4, 4, 1 + 1 + 2 + 2 + 3 + 3 + 4 + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    SmallJob job(c.w, c.h, {{0, 0}});
    const auto order = MakeDotOrder(JobOrder::Plotter);
    EXPECT_EQ(job.Turn(*order), NextDot::Kind::TurnOver);  // the first dot
    EXPECT_EQ(job.Turn(*order), NextDot::Kind::TurnOver);  // nothing nearby
    EXPECT_EQ(job.sendingKeepAlives, 0);
    EXPECT_EQ(job.Turn(*order), NextDot::Kind::TurnOver);  // the spiral, given up
    EXPECT_EQ(job.sendingKeepAlives, c.looks);
    const int keepAlivesBefore = job.keepAlives;
    EXPECT_EQ(job.Turn(*order), NextDot::Kind::JobOver);
    EXPECT_EQ(job.keepAlives - keepAlivesBefore, 1 + c.w * c.h) << "one at the turn, one at each dot";
  }
}

// Each turn begins with a keep-alive and takes back the strikes the machine lost.
TEST(PlotterOrder, EveryTurnKeepsAliveAndTakesBackLostStrikes) {
  SmallJob job(8, 1, {{1, 0}});
  const auto order = MakeDotOrder(JobOrder::Plotter);
  EXPECT_EQ(job.Run(*order), 4);  // the first dot, nothing nearby, the spiral given up, none left
  EXPECT_EQ(job.takeBacks, 4);
  EXPECT_EQ(job.keepAlives, 4 + 2 + 8);  // and one at each dot of both scans
}

// Within a turn the nearby look goes on from each dot it strikes, with a keep-alive before each
// look; it ends the turn when the link is down, as a dot that could not be struck would be found
// again at once.
TEST(PlotterOrder, LooksNearbyAgainAfterEachStrikeWhileTheLinkHolds) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online);
    SmallJob job(4, 1, Field(4, 1));
    const auto order = MakeDotOrder(JobOrder::Plotter);
    job.Turn(*order);  // the first dot
    job.online = online;
    job.keepAlives = 0;
    EXPECT_EQ(job.Turn(*order), NextDot::Kind::TurnOver);
    EXPECT_EQ(job.struck, online ? Field(4, 1) : Prefix(Field(4, 1), 2));
    EXPECT_EQ(job.keepAlives, online ? 1 + 3 : 1);
  }
}

}  // namespace
}  // namespace lumark
