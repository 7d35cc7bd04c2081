#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>
#include <utility>

#include "ui/FocusMark.h"
#include "ui/MessageDialog.h"
#include "ui/PictureWindow.h"

namespace lumark {
namespace {

using N = ControlName;

// The window on the offscreen platform, active, so that its keys reach it as the operator's do.
struct KeyboardWindow : PictureWindow {
  KeyboardWindow() {
    Ticks(1);
    view.activateWindow();
    active = QTest::qWaitForWindowActive(&view, 10000);
  }
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    view.Render();
  }
  bool Shown(N panel) { return view.WidgetOf(panel)->isVisible(); }
  bool active = false;
};

// Escape puts the settings panel away, as its "<<< Убрать" does, whichever of its controls has the
// focus (a time box too); Enter and Space press the focused button.
TEST(Keyboard, EscapeClosesThePanelAndEnterOrSpacePressTheFocusedButton) {
  for (const int press : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(press);
    KeyboardWindow w;
    ASSERT_TRUE(w.active);
    QWidget* settings = w.view.WidgetOf(N::DSvis, 1);
    settings->setFocus(Qt::TabFocusReason);
    w.Press(press);
    ASSERT_TRUE(w.Shown(N::VisDset));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(w.view.WidgetOf(N::VisDset)->isAncestorOf(QApplication::focusWidget()))
        << "the focus went to the panel on top";
    EXPECT_EQ(QApplication::focusWidget(), w.view.WidgetOf(N::WYZ));
    w.Press(Qt::Key_Escape);
    EXPECT_FALSE(w.Shown(N::VisDset));
    EXPECT_FALSE(w.program.window(N::VisDset).visible);
    EXPECT_EQ(QApplication::focusWidget(), settings) << "back to the button that showed it";
  }
}

// Tab goes down the column of what the operator sees: with a panel over the main column, never to
// a control under it; the frame of the focus follows wherever it goes.
TEST(Keyboard, TabNeverReachesWhatAPanelCovers) {
  KeyboardWindow w;
  ASSERT_TRUE(w.active);
  w.Button(N::DSvis, 1)->setFocus(Qt::TabFocusReason);
  w.Press(Qt::Key_Return);
  ASSERT_TRUE(w.Shown(N::VisDset));
  std::set<QWidget*> reached;
  for (int press = 0; press < 40; ++press) {
    w.Press(Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    reached.insert(focused);
    EXPECT_EQ(w.view.Focus().marked(), focused);
  }
  const std::pair<N, int> underThePanel[] = {{N::OpenFile, 0}, {N::Crop, 1},  {N::Connect, 1}, {N::DSvis, 1},
                                             {N::Engrave, 0},  {N::Pause, 0}, {N::Sp, 0}};
  for (const auto& [name, index] : underThePanel)
    EXPECT_EQ(reached.count(w.view.WidgetOf(name, index)), 0u) << static_cast<int>(name);
  for (const N onPanel : {N::WYZ, N::WWZ, N::Appy})
    EXPECT_EQ(reached.count(w.view.WidgetOf(onPanel)), 1u);
  EXPECT_EQ(reached.count(w.view.WidgetOf(N::DSvis, 0)), 1u) << "its own \"<<< Убрать\"";
  // Without the panel the main column is in the chain again.
  w.Press(Qt::Key_Escape);
  reached.clear();
  for (int press = 0; press < 40; ++press) {
    w.Press(Qt::Key_Tab);
    reached.insert(QApplication::focusWidget());
  }
  EXPECT_EQ(reached.count(w.view.WidgetOf(N::OpenFile)), 1u);
  EXPECT_EQ(reached.count(w.view.WidgetOf(N::WYZ)), 0u);
}

// Ctrl+O is "Открыть" wherever the focus stands; Ctrl+V in a time box pastes text there, not a picture.
TEST(Keyboard, CtrlOOpensTheDialogAndCtrlVInATextBoxPastesText) {
  KeyboardWindow w;
  ASSERT_TRUE(w.active);
  w.platform.dialogAnswer = "";
  w.Press(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(w.platform.dialogPresets.size(), 1u);

  w.Button(N::DSvis, 1)->click();
  w.view.Render();
  auto* box = qobject_cast<QLineEdit*>(w.view.WidgetOf(N::WYZ));
  ASSERT_NE(box, nullptr);
  QGuiApplication::clipboard()->setText(QStringLiteral("7"));
  box->setFocus(Qt::TabFocusReason);
  box->selectAll();
  w.Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box->text(), "7");
  EXPECT_TRUE(w.program.state.PicturePath.empty());
}

// The message window closes on Escape as on its button; the model knows it is gone.
TEST(Keyboard, EscapeClosesTheMessageWindow) {
  KeyboardWindow w;
  ASSERT_TRUE(w.active);
  w.program.message.Msg("Гравировка выполнена", "///", "OK", 0);
  w.view.Render();
  ASSERT_TRUE(w.view.Message()->isVisible());
  QTest::keyClick(w.view.Message(), Qt::Key_Escape);
  w.view.Render();
  EXPECT_FALSE(w.view.Message()->isVisible());
  EXPECT_FALSE(w.program.window.message.visible);
}

}  // namespace
}  // namespace lumark
