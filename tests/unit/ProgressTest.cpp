/*
 * Progress is tested on a virtual clock: a test starts a total, lets time pass, adds finished
 * units and refreshes, then reads the status line and the bar. The texts are renewed at most once
 * a second, except that the last unit fills the bar at once.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"

namespace lumark {
namespace {

using testing::Harness;

struct ProgressHarness : Harness {
  void Start(int32_t total) { program.progress.Start(total); }
  // Time passes on the virtual clock, `units` more are done, and the progress is refreshed.
  void After(int32_t ms, double units) {
    platform.Sleep(ms);
    state.ProgressDone += units;
    program.progress.Refresh();
  }
};

TEST(Progress, CallsLessThanASecondApartChangeNothing) {
  ProgressHarness h;
  h.Start(100);
  h.After(500, 10);
  EXPECT_EQ(h.state.StatusLine, "");
  EXPECT_EQ(h.window.progress.barWidth, 0);
  EXPECT_EQ(h.window.progress.text, "");
  // No unit is added, but the two halves make a full second, so the 10 units from before are now
  // shown.
  h.After(500, 0);
  EXPECT_EQ(h.state.StatusLine, "Время: 0 : 0 : 1");
  EXPECT_EQ(h.window.progress.text, " 10%");
}

TEST(Progress, TheBarAndPercentageFollowTheUnitsDone) {
  ProgressHarness h;
  h.Start(200);
  h.After(1000, 50);
  // 50 of 200 is 0.25, and 0.25 x 89 = 22.25 is cut to 22.
  EXPECT_EQ(h.window.progress.barWidth, 22);  // a quarter of 89 pixels
  EXPECT_EQ(h.window.progress.text, " 25%");
  EXPECT_EQ(h.window.progress.textX, 34);
  // 50 + 500 = 550 is brought back to 200 in the state as well, not only in the drawing.
  h.After(1000, 500);  // more than the total is clamped
  EXPECT_EQ(h.state.ProgressDone, 200);
  EXPECT_EQ(h.window.progress.barWidth, 89);
  EXPECT_EQ(h.window.progress.text, " 100%");
}

TEST(Progress, TheLastUnitShowsAFullBarAtOnce) {
  ProgressHarness h;
  h.Start(200);
  h.After(1000, 100);
  EXPECT_EQ(h.window.progress.text, " 50%");
  h.After(300, 99);
  EXPECT_EQ(h.window.progress.text, " 50%");  // within the second nothing is redrawn
  // Only 600 ms have passed since the last redraw, but 199 + 1 completes the total, so the bar
  // does not wait for the second to end.
  h.After(300, 1);
  EXPECT_EQ(h.window.progress.barWidth, 89);
  EXPECT_EQ(h.window.progress.text, " 100%");
  EXPECT_EQ(h.state.StatusLine, "Время: 0 : 0 : 1");  // the time texts keep their pace
}

TEST(Progress, EstimatesTheRemainingTimeFromTheTenthSecondOn) {
  ProgressHarness h;
  h.Start(3000);
  for (int second = 1; second <= 9; ++second) {
    h.After(1000, 10);
    EXPECT_EQ(h.state.StatusLine.find("Осталось:"), std::string::npos) << second;
  }
  for (int second = 10; second <= 30; ++second)
    h.After(1000, 10);
  // 300 of 3000 in 30 s: 270 s to go.
  EXPECT_EQ(h.state.StatusLine, "Время: 0 : 0 : 30\r\nОсталось: 0 : 4 : 30");
}

TEST(Progress, ALongGapCountsAsTwoMinutes) {
  ProgressHarness h;
  h.Start(100);
  // A single step of 300000 ms is counted as 120000 ms.
  h.After(5 * 60 * 1000, 1);
  EXPECT_EQ(h.state.ElapsedMs, 120000);
  // The text is cut at the line break, because an estimate of the remaining time follows from the
  // tenth second on.
  EXPECT_EQ(h.state.StatusLine.substr(0, h.state.StatusLine.find('\r')), "Время: 0 : 2 : 0");
}

TEST(Progress, ElapsedTimeStartsAgainWhileNothingIsDone) {
  ProgressHarness h;
  h.Start(100);
  h.After(3000, 0);
  // With no unit done, the second gap replaces the first and is not added to it: 3000 and not
  // 6000.
  h.After(3000, 0);
  EXPECT_EQ(h.state.ElapsedMs, 3000);
}

TEST(Progress, ElapsedTimeReadsHoursMinutesSeconds) {
  ProgressHarness h;
  h.Start(100);
  h.After(1000, 1);
  // One hour, two minutes and four seconds; the next refresh adds the fifth.
  h.state.ElapsedMs = 3600000 + 2 * 60000 + 4000;
  h.After(1000, 1);
  EXPECT_EQ(h.state.StatusLine.substr(0, h.state.StatusLine.find('\r')), "Время: 1 : 2 : 5");
}

}  // namespace
}  // namespace lumark
