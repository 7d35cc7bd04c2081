#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "estimate/DryRun.h"
#include "estimate/EstimateText.h"
#include "estimate/JobEstimates.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::EngravingHarness;

constexpr char kPrinterHint[] = "Качественный режим для портретов";
constexpr char kPlotterHint[] = "Быстрый режим для надписей";
constexpr char kStartHint[] = "Запуск гравировки";
constexpr char kContinueHint[] = "Запуск продолжения гравировки, Только после совмещения!";

std::vector<uint8_t> Picture() {
  return testing::Bmp24(40, 30, [](int32_t x, int32_t y) {
    const auto grey = static_cast<uint8_t>(40 + (x * 11 + y * 7) % 200);
    return testing::Bgr{grey, grey, grey};
  });
}

std::string Figure(const DryRunResult& result) {
  return "\r" + AboutText(result.machineUs) + ", " + StrikesText(result.strikes);
}

// The window's estimates without worker threads: the test runs the dry runs where it wants them.
struct JobEstimatesTest : ::testing::Test {
  void SetUp() override {
    h.LoadPicture(Picture());
    h.Connect();
    h.platform.RunFor(150);
  }
  std::string Hint(N name, int index = 0) { return h.window()(name, index).hint; }
  // Takes its copy of the job at the moment of the call, so it has to come after the changes whose
  // estimate is being checked.
  DryRunResult Predicted(JobOrder order, bool continued = false) {
    return DryRun(JobCopy::Of(h.program(), continued), order);
  }
  void PollAndRun() {
    estimates.Poll(h.program());
    estimates.RunQueued();
    estimates.Poll(h.program());
  }

  EngravingHarness h;
  JobEstimates estimates{false};
};

TEST_F(JobEstimatesTest, AfterALoadTheOrdersAndStartCarryTheirPredictedTimes) {
  estimates.Poll(h.program());
  EXPECT_TRUE(estimates.Computing());
  EXPECT_EQ(Hint(N::Sp, 0), kPrinterHint);  // nothing until the dry runs have run
  estimates.RunQueued();
  estimates.Poll(h.program());
  EXPECT_FALSE(estimates.Computing());

  const DryRunResult printer = Predicted(JobOrder::Printer);
  const DryRunResult plotter = Predicted(JobOrder::Plotter);
  EXPECT_EQ(Hint(N::Sp, 0), kPrinterHint + Figure(printer));
  EXPECT_EQ(Hint(N::Sp, 1), kPlotterHint + Figure(plotter));
  EXPECT_EQ(Hint(N::Engrave, 0), kStartHint + Figure(printer));
  EXPECT_EQ(Hint(N::Engrave, 1), kContinueHint);
  // If both orders took equally long, the check after the switch below could not tell whose figure
  // is shown.
  EXPECT_NE(printer.machineUs, plotter.machineUs);

  // A switch of order shows the other order's time at "Старт" without a new dry run.
  h.ChooseOrder(true);
  estimates.Poll(h.program());
  EXPECT_FALSE(estimates.Computing());
  EXPECT_EQ(Hint(N::Engrave, 0), kStartHint + Figure(plotter));
}

TEST_F(JobEstimatesTest, AChangeDuringTheComputationRestartsItForTheNewStartPoint) {
  PollAndRun();
  const std::string before = Hint(N::Engrave, 0);

  estimates.Poll(h.program());
  h.state().Xcur = 39;
  h.state().Ycur = 29;
  estimates.Poll(h.program());  // the dry runs for the old start point are stopped
  EXPECT_EQ(Hint(N::Engrave, 0), kStartHint);
  // The dry runs for (39, 29) have not been run when the start point moves again, so the figure
  // shown at the end has to belong to (39, 28).
  h.state().Ycur = 28;
  estimates.Poll(h.program());
  estimates.RunQueued();
  estimates.Poll(h.program());

  const DryRunResult printer = Predicted(JobOrder::Printer);
  EXPECT_EQ(Hint(N::Engrave, 0), kStartHint + Figure(printer));
  EXPECT_NE(Hint(N::Engrave, 0), before);
}

TEST_F(JobEstimatesTest, TheSettingsAreAChangeToo) {
  PollAndRun();
  h.window()(N::WYZ).text = "9";
  estimates.Poll(h.program());
  EXPECT_TRUE(estimates.Computing());
  estimates.RunQueued();
  estimates.Poll(h.program());
  EXPECT_EQ(Hint(N::Sp, 0), kPrinterHint + Figure(Predicted(JobOrder::Printer)));
}

// Every edit of the map is a change of the job: the turn by 180° and the inversion keep its size and
// its start point, so nothing but the map tells that the figures are out of date.
TEST_F(JobEstimatesTest, EveryEditOfTheMapRestartsTheDryRuns) {
  const struct {
    const char* what;
    std::function<void(Program&)> edit;
  } edits[] = {
      {"turn by 180°", [](Program& p) { p.edits.Rotate_Click(1); }},
      {"inversion", [](Program& p) { p.edits.invers_Click(); }},
      {"crop",
       [](Program& p) {
         p.window(N::CrText, 0).text = "1";
         p.edits.CropComm_Click();
       }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    PollAndRun();
    ASSERT_FALSE(estimates.Computing());
    e.edit(h.program());
    estimates.Poll(h.program());
    EXPECT_TRUE(estimates.Computing());
    EXPECT_EQ(Hint(N::Engrave, 0), kStartHint);
    estimates.RunQueued();
    estimates.Poll(h.program());
    EXPECT_EQ(Hint(N::Engrave, 0), kStartHint + Figure(Predicted(JobOrder::Printer)));
  }
}

// The map of a large picture takes longer to look through than a tick lasts, so a poll looks at no
// dot while the map stands as it was: a tone changed behind the program's back, without the map
// being called changed, goes unnoticed, and is taken up once it is.
TEST_F(JobEstimatesTest, APollLooksAtTheMapOnlyWhenItHasChanged) {
  PollAndRun();
  const std::string figure = Hint(N::Engrave, 0);
  State& s = h.state();
  for (std::size_t i = 0; i < static_cast<std::size_t>(s.W) * static_cast<std::size_t>(s.H); ++i)
    s.Tones[i] = 0;
  for (int tick = 0; tick < 3; ++tick)
    estimates.Poll(h.program());
  EXPECT_FALSE(estimates.Computing());
  EXPECT_EQ(Hint(N::Engrave, 0), figure);

  s.MapChanged();
  PollAndRun();
  EXPECT_EQ(Predicted(JobOrder::Printer).strikes, 0);
  EXPECT_EQ(Hint(N::Engrave, 0), kStartHint + Figure(Predicted(JobOrder::Printer)));
}

TEST_F(JobEstimatesTest, DuringAJobTheFiguresAreAbsentAndTheDryRunsStop) {
  estimates.Poll(h.program());  // asked for, not yet run
  std::vector<std::string> hints;
  // The action returns false until a job is running, then polls in the middle of it. If it never
  // got that far, hints would stay empty and the comparison below would fail.
  h.platform.OnYield([&] {
    if (h.state().JobState == 0) return false;
    estimates.Poll(h.program());
    hints = {Hint(N::Sp, 0), Hint(N::Sp, 1), Hint(N::Engrave, 0)};
    return true;
  });
  h.Engrave(0);
  EXPECT_EQ(hints, (std::vector<std::string>{kPrinterHint, kPlotterHint, kStartHint}));
  estimates.RunQueued();  // the stopped ones end at once
  EXPECT_FALSE(estimates.Computing());
}

// The close stops the dry runs and then waits for the machine, and the window's timer goes on
// meanwhile: a dry run begun then would be cut off by the end of the program with its folder left.
TEST_F(JobEstimatesTest, AfterTheCloseHasStoppedThemNoDryRunBegins) {
  estimates.Stop();
  h.ChooseOrder(true);  // a change that would start them again
  estimates.Poll(h.program());
  EXPECT_FALSE(estimates.Computing());
}

TEST_F(JobEstimatesTest, ABrokenJobIsEstimatedForContinue) {
  h.platform.OnYield([&] {
    // Cancelling only after at least 300 strikes makes sure that part of the job is done, so the
    // rest must need fewer strikes than the whole.
    if (h.Strikes() < 300) return false;
    h.program().Click(N::Can);
    return true;
  });
  h.Engrave(0);
  h.platform.ClearActions();
  h.platform.RunFor(150);
  PollAndRun();
  const DryRunResult rest = Predicted(JobOrder::Printer, true);
  EXPECT_LT(rest.strikes, Predicted(JobOrder::Printer).strikes);
  // With a broken job the figure stands at the continue button and not at the start button, the
  // reverse of what a fresh load gives.
  EXPECT_EQ(Hint(N::Engrave, 1), kContinueHint + Figure(rest));
  EXPECT_EQ(Hint(N::Sp, 0), kPrinterHint + Figure(rest));
  EXPECT_EQ(Hint(N::Engrave, 0), kStartHint);
}

TEST(EstimateText, TimesAndStrikesAsTheOperatorReadsThem) {
  struct Case {
    int64_t us;
    const char* about;
    const char* duration;
  };
  // The approximate text rounds to seconds or, for longer times, to minutes: 7190 s is 1 h 59 min
  // 50 s, which rounds to 120 min and reads as 2 h, with the zero minutes left out.
  for (const Case& c :
       {Case{44'600'000, "Примерно 45 с", "45 с"}, Case{725'000'000, "Примерно 12 мин", "12 мин 5 с"},
        Case{4'321'000'000, "Примерно 1 ч 12 мин", "1 ч 12 мин 1 с"},
        Case{7'190'000'000, "Примерно 2 ч", "1 ч 59 мин 50 с"}}) {
    EXPECT_EQ(AboutText(c.us), c.about);
    EXPECT_EQ(DurationText(c.us), c.duration);
  }
  struct Count {
    int64_t n;
    const char* text;
  };
  // The noun follows the last digit, except that 11 and 112 take the form for many although they
  // end in 1 and 2.
  for (const Count& c :
       {Count{1, "1 удар"}, Count{3, "3 удара"}, Count{11, "11 ударов"}, Count{21, "21 удар"},
        Count{112, "112 ударов"}, Count{4'012'345, "4 012 345 ударов"}})
    EXPECT_EQ(StrikesText(c.n), c.text);
}

}  // namespace
}  // namespace lumark
