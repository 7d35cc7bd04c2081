/*
 * Checks how the main window is set up, used and closed, on a harness that stands in for the real
 * window and platform. Form_Load brings state and controls to their starting values, and the tests
 * of panels, clicks and closing call it first. Button presses go through program.Click, which
 * ignores a control that cannot be used. Closing ends in a ProgramEnded exception, so a test can
 * still look at the windows and the clock afterwards.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "core/Caption.h"
#include "support/Harness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Harness;
using testing::ProgramEnded;

TEST(FormLoad, StartValuesCaptionAndSketchArea) {
  Harness h;
  // These differ from the starting values, so the checks below show that Form_Load really sets
  // both fields.
  h.state.W = 40;
  h.state.LinkCode = 0;
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window.form.caption, ProgramCaption());
  EXPECT_TRUE(h.window.form.visible);
  EXPECT_EQ(h.window.form.width, 392);
  EXPECT_EQ(h.state.W, 1);
  EXPECT_EQ(h.state.H, 1);
  // A 1 x 1 map still has two entries: its one dot and the spare entry behind it.
  EXPECT_EQ(h.state.Tones, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(h.state.Pending, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(h.state.WorkMap.size(), 2u);
  EXPECT_EQ(h.state.LinkCode, 100);
  EXPECT_EQ(h.state.UiEnabled, kTrue);
  EXPECT_EQ(h.state.Qualy, 1);
  EXPECT_EQ(h.state.JobStartX, -1);
  EXPECT_EQ(h.state.MetrPIStan, 4920);
  EXPECT_EQ(h.window(N::Pic).left, 184);
  EXPECT_EQ(h.window(N::HS).left, 184);
  const Control& lp = h.window(N::Lp);
  EXPECT_EQ(std::make_pair(lp.left, lp.top), std::make_pair(6, 6));
  EXPECT_EQ(std::make_pair(lp.width, lp.height), std::make_pair(1, 1));
}

TEST(FormLoad, PanelsHiddenCancelDisabledHintsGiven) {
  Harness h;
  h.program.lifecycle.Form_Load();
  for (N panel : {N::CrpoPan, N::ConMenu, N::VisDset, N::Sovmest, N::VisTest}) {
    EXPECT_FALSE(h.window(panel).visible);
    EXPECT_EQ(h.window(panel).left, 0);
  }
  EXPECT_FALSE(h.window(N::Can).enabled);
  EXPECT_EQ(h.window(N::Engrave, 1).hint, "Запуск продолжения гравировки, Только после совмещения!");
  EXPECT_EQ(h.window(N::Command6, 0).hint, "Каретка проходит по периметру изображения ");
  EXPECT_EQ(h.window(N::TestTrans, 0).hint, "Включает напряжение на катушку");
  EXPECT_EQ(h.window(N::TestTrans, 1).hint, "Отключает напряжение от катушки");
  EXPECT_EQ(h.window(N::Pos, 4).hint, "Установка стартовой точки с любого края или центра изображения");
  EXPECT_EQ(h.window(N::VisSovm, 1).hint, "Открывает раздел программы \"Востановление\"");
  EXPECT_EQ(h.window(N::Can).hint, "");
  EXPECT_TRUE(h.window(N::Stt).monospace);
}

TEST(ControlTable, EveryControlOnceWithItsPlaceInPixels) {
  std::set<std::pair<N, int>> seen;
  for (const ControlRow& row : ControlTable()) {
    // The second member of insert's result is false when the pair of name and index is already in
    // the set, so a repeated row fails and is named in the message.
    EXPECT_TRUE(seen.insert({row.name, row.index}).second) << int(row.name) << "(" << row.index << ")";
  }
  Harness h;
  const Control& engrave = h.window(N::Engrave, 0);
  EXPECT_EQ(engrave.caption, "Старт");
  EXPECT_EQ((std::array{engrave.left, engrave.top, engrave.width, engrave.height}),
            (std::array{96, 296, 81, 25}));
  EXPECT_EQ(h.window(N::Pos, 5).left, 160);  // third column, second row
  EXPECT_EQ(h.window(N::Pos, 5).top, 120);
  EXPECT_EQ(h.window(N::CrText, 2).text, "0");
  EXPECT_EQ(h.window(N::TestRad, 1).text, "100");
  EXPECT_EQ(h.window(N::Sovmest).width, 185);
  EXPECT_EQ(h.window(N::Sovmest).height, 361);
  EXPECT_EQ(h.window(N::Engrave, 1).parent, N::Sovmest);
}

// Index 1 opens a panel and index 0 closes it. Several panels are left open together, so a click
// that also changed another panel's visibility would show up.
TEST(Panels, EachButtonShowsOrHidesItsPanelOnly) {
  Harness h;
  h.program.lifecycle.Form_Load();
  h.program.Click(N::VtestEn, 1);
  h.program.Click(N::DSvis, 1);
  EXPECT_TRUE(h.window(N::VisTest).visible);
  EXPECT_TRUE(h.window(N::VisDset).visible);
  h.program.Click(N::DSvis, 0);
  EXPECT_FALSE(h.window(N::VisDset).visible);
  EXPECT_TRUE(h.window(N::VisTest).visible);
  h.program.Click(N::Connect, 1);
  h.program.Click(N::VisSovm, 1);
  h.program.Click(N::Crop, 1);
  for (N panel : {N::ConMenu, N::Sovmest, N::CrpoPan})
    EXPECT_TRUE(h.window(panel).visible);
  h.program.Click(N::Crop, 0);
  EXPECT_FALSE(h.window(N::CrpoPan).visible);
}

TEST(Events, ADisabledControlOrOneOnAnUnusablePanelIgnoresClicks) {
  Harness h;
  h.program.lifecycle.Form_Load();
  h.window(N::VtestEn, 1).enabled = false;
  h.program.Click(N::VtestEn, 1);
  EXPECT_FALSE(h.window(N::VisTest).visible);
  h.window(N::VtestEn, 1).enabled = true;
  h.program.Click(N::VtestEn, 1);
  EXPECT_TRUE(h.window(N::VisTest).visible);
  // The button VtestEn(0) is not disabled itself; its click is refused because of the panel it
  // sits on.
  h.window(N::VisTest).enabled = false;  // the panel's own close button sits on it
  h.program.Click(N::VtestEn, 0);
  EXPECT_TRUE(h.window(N::VisTest).visible);
}

TEST(FormQueryUnload, HidesBothWindowsAndEndsAtOnce) {
  Harness h;
  h.program.lifecycle.Form_Load();
  // Opens the message window first, so that the check for it being hidden after the close means
  // something.
  h.program.message.Msg("x", "///", "OK", 0);
  EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), ProgramEnded);
  EXPECT_TRUE(h.platform.ended);
  EXPECT_FALSE(h.window.form.visible);
  EXPECT_FALSE(h.window.message.visible);
}

TEST(FormQueryUnload, EndsFromInsideANestedLoop) {
  Harness h;
  h.program.lifecycle.Form_Load();
  bool afterClose = false;
  // The close comes from a timed action while RunFor is still waiting. The exception has to pass
  // out through that loop: the clock stops at 250 of the 1000 ms, and the assignment after RunFor
  // is not reached.
  h.platform.After(250, [&] { h.program.lifecycle.Form_QueryUnload(); });
  EXPECT_THROW(
      {
        h.platform.RunFor(1000);
        afterClose = true;
      },
      ProgramEnded);
  EXPECT_FALSE(afterClose);
  EXPECT_EQ(h.platform.clock().NowMs(), 250);
}

}  // namespace
}  // namespace lumark
