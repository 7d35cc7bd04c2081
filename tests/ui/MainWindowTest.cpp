#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "support/Harness.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"

namespace lumark {
namespace {

using N = ControlName;

// The real window on the offscreen platform, over a program on virtual time.
struct WindowHarness : testing::Harness {
  // The base class has built the program by now, and view, which holds on to it, is built before
  // this body runs.
  WindowHarness() { view.Start(); }
  // Gives null when the widget of that name and index is not a push button.
  QPushButton* Button(N name, int index = 0) {
    return qobject_cast<QPushButton*>(view.WidgetOf(name, index));
  }
  MainWindow view{program};
};

TEST(MainWindow, OpensAt392PixelsWithTheStatusLabel) {
  WindowHarness h;
  EXPECT_EQ(h.view.width(), 392);
  EXPECT_TRUE(h.view.isVisible());
  // rfind from position 0 can match only at the start, so this tests the beginning of the title,
  // whatever follows it.
  EXPECT_EQ(h.view.windowTitle().toStdString().rfind("Лумарк  ", 0), 0u);
  h.platform.RunFor(100);
  h.view.Render();
  auto* status = qobject_cast<QLabel*>(h.view.WidgetOf(N::Stt));
  ASSERT_NE(status, nullptr);
  // With no picture loaded the map is a single dot, hence a width of 1 pixel and 0 mm.
  EXPECT_TRUE(status->text().startsWith("Станок: не выбран\nИзображение:\nШирина =   1пик =   0мм"));
  EXPECT_TRUE(status->font().fixedPitch());
}

TEST(MainWindow, ControlsStandAtTheirPlacesWithCaptionsAndHints) {
  WindowHarness h;
  QPushButton* start = h.Button(N::Engrave, 0);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->geometry(), QRect(96, 296, 81, 25));
  EXPECT_EQ(start->text(), "Старт");
  EXPECT_EQ(start->toolTip(), "Запуск гравировки");
  EXPECT_FALSE(h.Button(N::Can)->isEnabled());
  EXPECT_EQ(h.Button(N::Pos, 8)->geometry(), QRect(160, 136, 17, 17));
}

TEST(MainWindow, AHintTheModelChangesBecomesTheToolTipWithItsLineBreak) {
  WindowHarness h;
  h.window(N::Sp, 1).hint = "Быстрый режим для надписей\rПримерно 1 ч 12 мин, 4 012 345 ударов";
  h.view.Render();
  EXPECT_EQ(h.view.WidgetOf(N::Sp, 1)->toolTip(),
            "Быстрый режим для надписей\nПримерно 1 ч 12 мин, 4 012 345 ударов");
}

TEST(MainWindow, PanelButtonsShowAndHidePanelsIndependently) {
  WindowHarness h;
  QWidget* tests = h.view.WidgetOf(N::VisTest);
  QWidget* settings = h.view.WidgetOf(N::VisDset);
  EXPECT_FALSE(tests->isVisible());
  // Index 1 of each pair shows its panel and index 0 hides it. No Render stands between the clicks
  // and the checks: a click brings the widgets up to date by itself.
  h.Button(N::VtestEn, 1)->click();
  h.Button(N::DSvis, 1)->click();
  EXPECT_TRUE(tests->isVisible());
  EXPECT_TRUE(settings->isVisible());
  h.Button(N::DSvis, 0)->click();  // "<<< Убрать" of the settings uncovers the tests
  EXPECT_FALSE(settings->isVisible());
  EXPECT_TRUE(tests->isVisible());
  h.Button(N::VtestEn, 0)->click();
  EXPECT_FALSE(tests->isVisible());
}

TEST(MainWindow, LongOperationGreysControlsAtTheNextTick) {
  WindowHarness h;
  h.platform.RunFor(100);
  h.view.Render();
  EXPECT_TRUE(h.Button(N::Engrave, 0)->isEnabled());
  // The request alone changes nothing on the screen, not even after a Render; the tick 100 ms
  // later passes it on to the controls.
  h.program.state.en(kFalse);
  h.view.Render();
  EXPECT_TRUE(h.Button(N::Engrave, 0)->isEnabled());
  h.platform.RunFor(100);
  h.view.Render();
  EXPECT_FALSE(h.Button(N::Engrave, 0)->isEnabled());
  EXPECT_FALSE(h.Button(N::OpenFile)->isEnabled());
  // Pause and this Connect button must stay usable while the operation runs.
  EXPECT_TRUE(h.Button(N::Pause, 0)->isEnabled());
  EXPECT_TRUE(h.Button(N::Connect, 1)->isEnabled());
}

TEST(MainWindow, MessageWindowFollowsTheModel) {
  WindowHarness h;
  // Msg returns without waiting for an answer, so the test can go on and press the button itself.
  h.program.message.Msg("Гравировка выполнена", "///", "OK", 0);
  h.view.Render();
  ASSERT_TRUE(h.view.Message()->isVisible());
  EXPECT_EQ(h.view.Message()->windowTitle(), h.view.windowTitle());
  auto* button = h.view.Message()->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "OK");
  button->click();
  EXPECT_FALSE(h.view.Message()->isVisible());
  // The click has to clear the flag in the model as well, or the next Render would have a visible
  // message to show again.
  EXPECT_FALSE(h.window.message.visible);
}

// A message titled with the main window's caption keeps to the caption while it is shown: the
// link search given up by "Отмена" says so during the job, and the job then ends; its title no longer
// says " (Гравировка)". A title of its own stays as it was given.
TEST(MainWindow, AMessageTitledWithTheCaptionFollowsItWhenTheJobEnds) {
  const struct {
    const char* title;
    const char* shown;  // once the job has ended; "" for the caption
  } cases[] = {{"///", ""}, {"Первый пуск", "Первый пуск"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WindowHarness h;
    h.window.form.caption = "Лумарк  4.3.0 (Гравировка)";
    h.view.Render();
    h.program.message.Msg("Поиск станка отменён, связь не восстановлена.", c.title, "OK", 1);
    h.view.Render();
    h.window.form.caption = "Лумарк  4.3.0";
    h.view.Render();
    ASSERT_TRUE(h.view.Message()->isVisible());
    EXPECT_EQ(h.view.Message()->windowTitle().toStdString(), *c.shown != 0 ? c.shown : "Лумарк  4.3.0");
  }
}

}  // namespace
}  // namespace lumark
