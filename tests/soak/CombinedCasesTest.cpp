#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "soak/SoakJob.h"

namespace lumark::soak {
namespace {

using testing::Combination;

// The combinations an operator measured, each as a job of its own: the seed gives the picture and
// what the plan leaves to chance. A case whose combination waits for its fix is skipped unless
// LUMARK_SOAK_KNOWN_FAULTS=1.
struct MeasuredCase {
  const char* what;
  CombinedPlan plan;
};

std::string Describe(const JobReport& job) {
  return std::to_string(job.dots) + " dots: twice " + std::to_string(job.tally.twice) + ", never " +
         std::to_string(job.tally.never) + ", stray " + std::to_string(job.tally.stray) +
         (job.calledDone ? ", called done" : ", not called done") + "\n" + job.trace;
}

// Every dot struck, the job called done, nothing broken on the way, and no dot struck twice but the
// one under way when the link went, or what the machine held unconfirmed when the program was killed.
void ExpectEveryDotOnce(const JobReport& job) {
  SCOPED_TRACE(Describe(job));
  for (const std::string& broken : job.broken)
    ADD_FAILURE() << broken;
  EXPECT_TRUE(job.calledDone);
  EXPECT_EQ(job.tally.never, 0) << "dots never struck";
  EXPECT_EQ(job.tally.stray, 0);
  EXPECT_LE(job.tally.twice, testing::TwiceAllowed({.linksLost = job.linksLost, .kills = job.kills}));
}

void RunMeasured(const MeasuredCase& c) {
  SCOPED_TRACE(c.what);
  const std::string_view waitsFor = testing::WaitsFor(c.plan.combination);
  if (!waitsFor.empty() && !testing::KnownFaultsFail()) GTEST_SKIP() << waitsFor;
  const JobReport job = RunCombinedJob(4242, c.plan);
  if (std::getenv("LUMARK_SOAK_TRACE") != nullptr) std::cout << job.trace;
  ExpectEveryDotOnce(job);
}

// The cable pulled at 30 % of the job, the program killed 2 s into the link search, the cable
// plugged back, the program started again and the job resumed from its file: in either order.
TEST(CombinedCases, KilledDuringTheLinkSearchInPrinterOrder) {
  RunMeasured({"printer order", {.combination = Combination::KillInSearch, .plotter = false}});
}

TEST(CombinedCases, KilledDuringTheLinkSearchInPlotterOrder) {
  RunMeasured({"plotter order", {.combination = Combination::KillInSearch, .plotter = true}});
}

// The same with the window closed 2 s into the search.
TEST(CombinedCases, WindowClosedDuringTheLinkSearch) {
  RunMeasured({"printer order", {.combination = Combination::CloseInSearch}});
}

// "Пауза" pressed 2 s into the link search, the cable plugged back: the job stays paused once the
// link is back, until the operator lets it go on.
TEST(CombinedCases, PausePressedDuringTheLinkSearchHolds) {
  RunMeasured({"printer order", {.combination = Combination::PauseInSearch}});
}

// "Отмена" at 40 %, then "Старт" at once: the program asks whether to start the job again, the
// operator answers "Нет", and "Продолжить" strikes only what is left.
TEST(CombinedCases, StartRightAfterACancelAnsweredNoStrikesNoDotTwice) {
  RunMeasured({"printer order", {.combination = Combination::StartAgainAfterCancel, .atShare = 0.4}});
}

// "Отмена" 2 s into the link search, in either order: the search ends and the job with it, the cable
// is plugged back, the operator selects the machine again and presses "Продолжить".
TEST(CombinedCases, CancelDuringTheLinkSearchThenResume) {
  for (const bool plotter : {false, true}) {
    RunMeasured(
        {plotter ? "plotter order" : "printer order",
         {.combination = Combination::CancelDuringSearch, .plotter = plotter, .secondAfterMs = 2000}});
  }
}

// Jobs of the soak's mix that once lost dots, each kept as it was found. A machine switched off and
// on as the operator let go a pause that had held the job after a link recovery: the job took the
// machine found again by its number for one not switched off, went on striking in its new count
// unnoticed, and was called done with those dots never struck where they belong (515, 665).
TEST(CombinedCases, PowerCycledAsAPauseAfterALinkRecoveryEnds) {
  for (const uint32_t seed : {515u, 665u}) {
    const JobReport job = RunCombinedJob(seed, testing::DrawCombinedPlan(seed, Combination::PauseInSearch));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + Describe(job));
    EXPECT_TRUE(job.broken.empty());
    EXPECT_TRUE(job.calledDone);
    EXPECT_EQ(job.tally.never, 0);
  }
}

// A window closed as the link came back after "Отмена" in the search, before the job's next strike
// took back what the link had lost: the file counted those strikes done (459).
TEST(CombinedCases, WindowClosedAsTheLinkIsBack) {
  ExpectEveryDotOnce(RunCombinedJob(459, testing::DrawCombinedPlan(459, Combination::CancelDuringSearch)));
}

}  // namespace
}  // namespace lumark::soak
