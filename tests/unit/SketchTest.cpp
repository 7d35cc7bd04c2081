/*
 * Checks the drawing of the tone map as a small picture and the layout of the frame and scroll
 * bars around it. The tests write the map or the sizes straight into the shared state and
 * controls, call See or a resize, then read the bitmap and the controls back. A size changed by
 * hand needs a new resize, because the ranges and positions are worked out there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/Sketch.h"
#include "support/Harness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Harness;

struct SketchHarness : Harness {
  SketchHarness() {
    program.lifecycle.Form_Load();
    program.message.Hide();  // a first start tells that the settings are the defaults
  }
  // A W x H map of the given tones with the given pending marks.
  void Map(int32_t W, int32_t H, std::vector<uint8_t> tones, std::vector<uint8_t> pending) {
    state.W = W;
    state.H = H;
    // The arrays hold one entry more than W * H. The vectors are taken by value so that it can be
    // added here.
    tones.push_back(0);
    pending.push_back(0);
    state.Tones = std::move(tones);
    state.Pending = std::move(pending);
  }
  void WindowSize(int width, int height) { program.Resized(width, height); }
  Control& Lp() { return window(N::Lp); }
  Control& Pic() { return window(N::Pic); }
  Control& HS() { return window(N::HS); }
  Control& VS() { return window(N::VS); }
};

TEST(Sketch, DotColoursShowToneAndWhetherTheStrikeIsPending) {
  EXPECT_EQ(DotColour(0, true), 0u);
  EXPECT_EQ(DotColour(255, true), Rgb(255, 255, 255));
  EXPECT_EQ(DotColour(255, false), Rgb(0, 0, 255));
  EXPECT_EQ(DotColour(100, true), Rgb(100, 100, 100));
  EXPECT_EQ(DotColour(100, false), Rgb(0, 0, 100));
  // Double density: blue is the sum of the four tones, red and green the sum of the pending tones.
  EXPECT_EQ(BlockColour(4 * 255, 4 * 255), Rgb(255, 255, 255));
  // Sums are cut off at 255 and not averaged: one full pending tone already gives full red and
  // green.
  EXPECT_EQ(BlockColour(4 * 255, 255), Rgb(255, 255, 255));
  EXPECT_EQ(BlockColour(100, 0), Rgb(0, 0, 100));
  EXPECT_EQ(BlockColour(0, 0), 0u);
}

TEST(Sketch, SeeDrawsEveryDotOfTheMap) {
  SketchHarness h;
  // Dots are stored row by row at x + y * W. Pixel (0, 1) is entry 3, with tone 255 and pending
  // mark 0, so it is only blue. The box is two pixels larger than the map each way.
  h.Map(3, 2, {255, 100, 0, 255, 100, 7}, {3, 3, 3, 0, 0, 3});
  h.program.sketch.See();
  EXPECT_EQ(h.Lp().width, 5);
  EXPECT_EQ(h.Lp().height, 4);
  const Bitmap& image = h.window.sketch;
  ASSERT_EQ(image.width, 5);
  EXPECT_EQ(image.At(0, 0), Rgb(255, 255, 255));
  EXPECT_EQ(image.At(1, 0), Rgb(100, 100, 100));
  EXPECT_EQ(image.At(2, 0), 0u);
  EXPECT_EQ(image.At(0, 1), Rgb(0, 0, 255));
  EXPECT_EQ(image.At(1, 1), Rgb(0, 0, 100));
  EXPECT_EQ(image.At(2, 1), Rgb(7, 7, 7));
  EXPECT_EQ(h.state.StatusLine, "");
}

TEST(Sketch, DoubleDensityDrawsOnePixelPerBlockOfFour) {
  SketchHarness h;
  h.state.Qualy = 2;
  // A 3 x 2 map: the block at x = 2 has only one column inside the map.
  h.Map(3, 2, {255, 255, 80, 255, 255, 0}, {3, 0, 0, 0, 0, 0});
  h.program.sketch.See();
  // One whole block across plus the two extra pixels gives 3. The half block lands on pixel 1,
  // inside that margin, with blue 80 from its single column and no red or green, as nothing in it
  // is pending.
  EXPECT_EQ(h.Lp().width, 3);
  EXPECT_EQ(h.Lp().height, 3);
  EXPECT_EQ(h.window.sketch.At(0, 0), Rgb(255, 255, 255));
  EXPECT_EQ(h.window.sketch.At(1, 0), Rgb(0, 0, 80));
}

TEST(Sketch, ShowsItsProgressWhileItDraws) {
  SketchHarness h;
  h.Map(2, 250, std::vector<uint8_t>(500, 255), std::vector<uint8_t>(500, 3));
  std::vector<std::string> statuses;
  std::vector<int> bars;
  // Status and bar are cleared before See returns, so they have to be sampled while it yields.
  h.platform.OnYield([&] {
    statuses.push_back(h.state.StatusLine);
    bars.push_back(h.window.progress.barWidth);
    return false;
  });
  h.program.sketch.See();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "Cоздание эскиза");
  EXPECT_EQ(bars.back(), 71);  // row 200 of 250, of 89 pixels
  EXPECT_EQ(h.state.StatusLine, "");
  EXPECT_EQ(h.window.progress.barWidth, 0);
}

TEST(Sketch, AnEmptyMapGivesATwoPixelBox) {
  SketchHarness h;
  h.Map(0, 5, {}, {});
  h.program.sketch.See();
  EXPECT_EQ(h.Lp().width, 2);
  EXPECT_EQ(h.Lp().height, 7);
  h.Map(4, 0, {}, {});
  h.program.sketch.See();
  EXPECT_EQ(h.Lp().height, 2);
}

TEST(Sketch, TheFrameFillsTheWindowRightOfTheColumn) {
  SketchHarness h;
  h.WindowSize(800, 600);
  // A column of 184 pixels, a bar of 17 and a gap of 1 leave 598 by 582 for the frame.
  EXPECT_EQ(h.Pic().width, 800 - 17 - 184 - 1);
  EXPECT_EQ(h.Pic().height, 600 - 17 - 1);
  EXPECT_EQ(h.HS().top, h.Pic().height + 1);
  EXPECT_EQ(h.HS().width, h.Pic().width);
  EXPECT_EQ(h.VS().left, 184 + h.Pic().width + 1);
  EXPECT_EQ(h.VS().height, h.Pic().height);
}

TEST(Sketch, ScrollRangesLeaveTwentyPixelsOfRoom) {
  SketchHarness h;
  h.WindowSize(800, 600);
  const int room = h.Pic().width;
  // The range is sketch minus frame plus 20: room - 19 gives 1, and room - 20 gives 0, which
  // disables the bar.
  h.Lp().width = room - 19;
  h.program.sketch.Form_Resize();
  EXPECT_TRUE(h.HS().enabled);
  EXPECT_EQ(h.HS().max, 1);
  EXPECT_EQ(h.HS().largeChange, room);

  h.HS().value = 1;
  h.program.Change(N::HS);
  EXPECT_EQ(h.Lp().left, 5);
  h.Lp().width = room - 20;  // the layout puts the bar back to 0, and the sketch follows
  h.program.sketch.Form_Resize();
  EXPECT_FALSE(h.HS().enabled);
  EXPECT_EQ(h.HS().value, 0);
  EXPECT_EQ(h.Lp().left, 6);
}

TEST(Sketch, ScrollBarsMoveTheSketchInItsFrame) {
  SketchHarness h;
  h.WindowSize(800, 600);
  h.Lp().height = 5000;
  h.program.sketch.Form_Resize();
  EXPECT_EQ(h.VS().max, 5000 - h.Pic().height + 20);
  h.VS().value = 300;
  h.program.Scroll(N::VS);
  // The sketch rests at 6, so its position is 6 minus the bar's value.
  EXPECT_EQ(h.Lp().top, -294);
  // A smaller sketch clips the value to its new range.
  h.Lp().height = h.Pic().height + 80;
  h.program.sketch.Form_Resize();
  EXPECT_EQ(h.VS().value, 100);
  EXPECT_EQ(h.Lp().top, -94);
}

TEST(Sketch, ARangeBeyondSixteenBitsIsClamped) {
  SketchHarness h;
  h.WindowSize(800, 600);
  h.Lp().width = 100000;
  h.program.sketch.Form_Resize();
  // Without the clamp the maximum would be 100000 - 598 + 20 = 99422.
  EXPECT_EQ(h.HS().max, 32767);
}

TEST(Sketch, AWindowTooSmallHidesTheFrame) {
  SketchHarness h;
  // The frame needs more than 32 pixels each way: a width of 234 leaves 32 and hides it, 235
  // leaves 33 and shows it.
  h.WindowSize(184 + 50, 600);
  EXPECT_FALSE(h.Pic().visible);
  EXPECT_FALSE(h.VS().visible);
  EXPECT_FALSE(h.HS().visible);
  h.WindowSize(184 + 51, 600);
  EXPECT_TRUE(h.Pic().visible);
  EXPECT_TRUE(h.VS().visible);
  EXPECT_TRUE(h.HS().visible);
  h.WindowSize(800, 50);
  EXPECT_FALSE(h.Pic().visible);
}

}  // namespace
}  // namespace lumark
