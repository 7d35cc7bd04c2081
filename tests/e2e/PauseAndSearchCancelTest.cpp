#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Caption.h"
#include "selection/LinkRecovery.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::EngravingHarness;

// A picture large enough for a job of some minutes, so that the remaining time is estimated.
struct PauseAndSearchCancel : ::testing::Test {
  void SetUp() override {
    h.LoadPicture(testing::ShadedPortrait(90, 60));
    dots = h.DotsToStrike();
    h.Connect();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.state().Xcur = 5;
    h.state().Ycur = 2;
  }
  const std::string& Caption() { return h.window().form.caption; }

  EngravingHarness h;
  std::vector<testing::Dot> dots;
};

// The remaining time the status shows, in seconds; -1 while there is none.
int RemainingSeconds(const std::string& status) {
  const std::size_t at = status.find("Осталось:");
  if (at == std::string::npos) return -1;
  int hours = 0, minutes = 0, seconds = 0;
  if (std::sscanf(status.c_str() + at + std::string("Осталось:").size(), " %d : %d : %d", &hours, &minutes,
                  &seconds) != 3)
    return -1;
  return hours * 3600 + minutes * 60 + seconds;
}

// "Пауза" held for a minute in the middle of a job: the caption says so, the status does not run on,
// and once the job goes on the remaining time takes up where it stood rather than counting the pause
// as work that went slowly.
TEST_F(PauseAndSearchCancel, APauseShowsInTheCaptionAndStopsTheRemainingTime) {
  constexpr int32_t kPauseMs = 60000;
  int before = -1;
  std::string captionInThePause, statusAtTheStart, statusAtTheEnd;
  int after = -1;
  bool resumed = false;
  h.platform.OnYield([&] {
    if (before < 0) {
      before = RemainingSeconds(h.state().StatusLine);
      if (before < 0 || h.state().ElapsedMs < 15000) {
        before = -1;
        return false;
      }
      h.window()(N::Pause, 0).value = 1;
      h.program().Click(N::Pause, 0);
      h.platform.After(1000, [&] {
        captionInThePause = Caption();
        statusAtTheStart = h.state().StatusLine;
      });
      h.platform.After(kPauseMs, [&] {
        statusAtTheEnd = h.state().StatusLine;
        h.window()(N::Pause, 0).value = 0;
        h.program().Click(N::Pause, 0);
        resumed = true;
      });
      return false;
    }
    // The first estimate made after the pause, a few seconds of work later.
    if (!resumed || after >= 0 || h.state().ElapsedMs < 25000) return false;
    after = RemainingSeconds(h.state().StatusLine);
    return after >= 0;
  });
  h.Engrave(0);

  ASSERT_GE(before, 0);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(captionInThePause, ProgramCaption() + " (Пауза)");
  EXPECT_EQ(statusAtTheEnd, statusAtTheStart) << "nothing counted in the pause";
  ASSERT_GE(after, 0);
  EXPECT_LE(after, before) << "the pause is no slow work";
  EXPECT_EQ(Caption(), ProgramCaption()) << "the job is over";
  EXPECT_EQ(h.TallyWorkpiece(dots), (testing::Tally{0, 0, 0}));
}

// The caption follows the pause as it is set and cleared while the job runs.
TEST_F(PauseAndSearchCancel, TheCaptionGoesBackToTheJobWhenThePauseEnds) {
  std::vector<std::string> captions;
  h.program().Click(N::VisSovm, 1);
  h.platform.OnYield([&] {
    if (h.Strikes() < 100) return false;
    h.window()(N::Pause, 1).value = 1;
    h.program().Click(N::Pause, 1);  // the restore panel's box pauses too
    h.platform.After(2000, [&] { captions.push_back(Caption()); });
    h.platform.After(3000, [&] {
      h.window()(N::Pause, 1).value = 0;
      h.program().Click(N::Pause, 1);
    });
    h.platform.After(4000, [&] { captions.push_back(Caption()); });
    return true;
  });
  h.Engrave(0);

  EXPECT_EQ(captions,
            (std::vector<std::string>{ProgramCaption() + " (Пауза)", ProgramCaption() + " (Гравировка)"}));
}

// "Отмена" pressed while "Пауза" holds the job, on either of the two boxes: the job ends at once as
// a cancelled one does, without waiting for the pause to be let go. The carriage goes back to the
// start point, both boxes are up, the caption is the program's own, the file and the job in memory
// stay; "Продолжить" then strikes every dot once.
TEST(CancelInAPause, EndsTheJobWithoutWaitingForThePause) {
  constexpr int32_t kHeldMs = 120000;  // the operator would let the pause go only this late
  for (const int16_t box : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(box == 0 ? "the main column's box" : "the restore panel's box");
    EngravingHarness run;
    run.LoadPicture(testing::ShadedPortrait(60, 40));
    const std::vector<testing::Dot> toStrike = run.DotsToStrike();
    run.Connect();
    ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
    run.state().Xcur = 5;
    run.state().Ycur = 2;
    if (box == 1) run.program().Click(N::VisSovm, 1);
    const std::string file = run.state().MemPath;
    std::string captionInThePause;
    bool heldAfterTheCancel = false;
    bool cancelled = false;
    run.platform.OnYield([&] {
      if (run.Strikes() < 200) return false;
      run.window()(N::Pause, box).value = 1;
      run.program().Click(N::Pause, box);
      run.platform.After(2000, [&] {
        captionInThePause = run.window().form.caption;
        run.program().Click(N::Can);
        cancelled = true;
      });
      run.platform.After(kHeldMs, [&] {
        heldAfterTheCancel = run.state().JobState == 1;
        run.window()(N::Pause, box).value = 0;
        run.program().Click(N::Pause, box);
      });
      return true;
    });
    run.Engrave(0);

    ASSERT_TRUE(cancelled);
    EXPECT_EQ(captionInThePause, ProgramCaption() + " (Пауза)");
    EXPECT_FALSE(heldAfterTheCancel) << "the job waited for the pause to end";
    EXPECT_EQ(run.state().JobState, 0);
    EXPECT_EQ(run.window()(N::Pause, 0).value, 0);
    EXPECT_EQ(run.window()(N::Pause, 1).value, 0);
    EXPECT_EQ(run.window().form.caption, ProgramCaption());
    EXPECT_EQ(run.state().LinkCode, link_code::kOnline);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(run.window().message.text.find("Гравировка выполнена"), std::string::npos);
    run.LetTheMachineFinish();
    EXPECT_EQ(run.machine().X(), 10) << "back at the start point";
    EXPECT_EQ(run.machine().Y(), 4);
    ASSERT_LT(run.Strikes(), toStrike.size());

    run.platform.ClearActions();
    run.program().Click(N::VisSovm, 1);  // "Продолжить" is on the restore panel
    run.Engrave(1);
    EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
    EXPECT_EQ(run.TallyWorkpiece(toStrike), (testing::Tally{0, 0, 0}));
  }
}

// "Отмена" while the program searches for a machine whose cable was pulled: the search ends as
// "Отключить" ends it, the job ends as cancelled and the window says so, and the machine list no
// longer offers the machine that is gone. Plugged back and selected, the machine finishes the job
// from its file with no dot lost, and none struck twice but the one under way when the cable went.
TEST_F(PauseAndSearchCancel, CancelDuringTheLinkSearchEndsTheSearchAndTheJob) {
  sim::Machine* unplugged = nullptr;
  int32_t pressedAt = -1;
  h.platform.OnYield([&] {
    if (h.Strikes() < 200) return false;
    unplugged = &h.bus.Unplug(0);
    h.platform.After(1000, [&] {
      EXPECT_TRUE(h.state().Link.Searching()) << "searching";
      pressedAt = h.platform.Tick();
      h.program().Click(N::Can);
    });
    return true;
  });
  h.Engrave(0);

  ASSERT_NE(unplugged, nullptr);
  ASSERT_GE(pressedAt, 0);
  EXPECT_LT(h.platform.Tick() - pressedAt, 1000) << "the search ended at the press";
  EXPECT_EQ(h.state().JobState, 0);
  EXPECT_FALSE(h.state().Link.Searching());
  EXPECT_EQ(h.state().LinkCode, link_code::kNoMachine);
  EXPECT_EQ(Caption(), ProgramCaption());
  EXPECT_TRUE(h.window().message.visible);
  EXPECT_NE(h.window().message.text.find(LinkRecovery::kCancelledInTheJob), std::string::npos)
      << h.window().message.text;
  EXPECT_EQ(h.window().MessageTitle(), ProgramCaption()) << "shown during the job, titled as after it";
  EXPECT_TRUE(h.window()(N::StanList).visible);
  EXPECT_TRUE(h.window()(N::Connect, 0).enabled);

  h.platform.RunFor(300);  // the next ticks list the machines afresh
  EXPECT_EQ(h.window()(N::StanList).items, (std::vector<std::string>{"Нет станков"}));
  EXPECT_FALSE(h.window()(N::SellB).enabled);

  h.bus.Plug(*unplugged, 0);
  h.Connect(true);
  ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
  ASSERT_EQ(h.LoadFirstFileOfTheRestoreList().size(), 1u);
  h.Engrave(1);
  EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");
  const testing::Tally tally = h.TallyWorkpiece(dots);
  EXPECT_EQ(tally.never, 0) << tally;
  EXPECT_EQ(tally.stray, 0) << tally;
  EXPECT_LE(tally.twice, 1) << "the dot under way when the cable went: " << tally;
}

}  // namespace
}  // namespace lumark
