#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::EngravingHarness;

// A job on a picture far wider than the sketch's frame (the window of the first start without a
// screen: 190 pixels of frame for 400 columns), the window's timer as the program runs it.
struct FollowHarness : EngravingHarness {
  FollowHarness() {
    platform.SetTimer([this] { program().TimerTick(); });
    LoadPicture(testing::GreyBmp24(400, 3, 255));
    Connect();
  }
  // Where the cursor's centre stands in the frame, and whether the operator sees it there.
  int CursorInFrame() { return window()(N::Lp).left + window().cursor[2].x1; }
  bool CursorSeen() {
    const int x = CursorInFrame();
    return x >= 0 && x < window()(N::Pic).width;
  }
  void OperatorScrollsTo(int value) {
    window()(N::HS).value = value;
    program().Change(N::HS);
  }
};

// Every row of the job crosses the whole picture: the view keeps the carriage in the frame. Once
// the machine strikes (before, the first blocks go out at the speed of the link and the cursor runs
// ahead of the timer), it never loses it for longer than one tick of the window's timer.
TEST(SketchFollow, DuringAJobTheViewKeepsTheCarriageInTheFrame) {
  FollowHarness h;
  ASSERT_TRUE(h.window()(N::HS).enabled);
  int64_t lostSinceMs = -1;
  int64_t longestLostMs = 0;
  int valuesSeen = 0;
  int lastValue = -1;
  h.platform.OnYield([&] {
    if (!h.program().run.Running() || h.Strikes() == 0) return false;
    const int64_t now = h.platform.clock().NowMs();
    if (h.CursorSeen()) {
      lostSinceMs = -1;
    } else if (lostSinceMs < 0) {
      lostSinceMs = now;
    }
    if (lostSinceMs >= 0) longestLostMs = std::max(longestLostMs, now - lostSinceMs);
    const int value = h.window()(N::HS).value;
    if (value != lastValue) ++valuesSeen;
    lastValue = value;
    return false;
  });
  h.Engrave(0);
  EXPECT_LE(longestLostMs, 150);
  EXPECT_GT(valuesSeen, 3) << "the view went along the rows";
  EXPECT_EQ(h.TallyWorkpiece(h.DotsToStrike()), testing::Tally{});
}

// The operator who scrolled elsewhere is left there for five seconds; then the view follows again.
TEST(SketchFollow, AViewTheOperatorScrolledToStaysForFiveSeconds) {
  FollowHarness h;
  int64_t scrolledAtMs = -1;
  bool heldWhileRespite = true;
  bool followedAfterwards = false;
  h.platform.OnYield([&] {
    if (!h.program().run.Running()) return false;
    const int64_t now = h.platform.clock().NowMs();
    if (scrolledAtMs < 0 && h.Strikes() > 50) {
      h.OperatorScrollsTo(h.window()(N::HS).max);
      scrolledAtMs = now;
      return false;
    }
    if (scrolledAtMs < 0) return false;
    if (now - scrolledAtMs < 4900 && h.window()(N::HS).value != h.window()(N::HS).max)
      heldWhileRespite = false;
    if (now - scrolledAtMs > 5200 && h.CursorSeen()) followedAfterwards = true;
    return followedAfterwards;
  });
  h.Engrave(0);
  ASSERT_GE(scrolledAtMs, 0);
  EXPECT_TRUE(heldWhileRespite);
  EXPECT_TRUE(followedAfterwards);
}

// Outside a job the sketch stays where the operator put it, whatever the cursor does.
TEST(SketchFollow, OutsideAJobTheViewIsTheOperators) {
  FollowHarness h;
  h.program().carriage.DrawCur(399, 1);
  h.platform.RunFor(1000);
  EXPECT_EQ(h.window()(N::HS).value, 0);
  EXPECT_FALSE(h.CursorSeen());
}

}  // namespace
}  // namespace lumark
