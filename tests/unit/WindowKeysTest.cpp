#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BmpFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;
using testing::Harness;

struct KeysHarness : Harness {
  KeysHarness() {
    program.lifecycle.Form_Load();
    program.message.Hide();  // a first start tells that the settings are the defaults
  }
  bool CoveredNow(N name, int index = 0) {
    const std::vector<bool> covered = program.panels.CoveredNow();
    const auto& controls = window.controls();
    for (std::size_t slot = 0; slot < controls.size(); ++slot)
      if (controls[slot].name == name && controls[slot].index == index) return covered[slot];
    ADD_FAILURE() << "no such control";
    return false;
  }
};

// Escape puts away the panel shown last, then the one under it: each as its own "<<< Убрать" does.
TEST(WindowKeys, EscapeClosesThePanelOnTopThenTheOneUnderIt) {
  const struct {
    const char* what;
    std::vector<std::pair<N, int>> shownBy;  // in the order the operator pressed them
  } cases[] = {
      {"settings", {{N::DSvis, 1}}},
      {"tests, then settings", {{N::VtestEn, 1}, {N::DSvis, 1}}},
      {"settings, then tests", {{N::DSvis, 1}, {N::VtestEn, 1}}},
      {"machines, restore, crop", {{N::Connect, 1}, {N::VisSovm, 1}, {N::Crop, 1}}},
  };
  const std::pair<N, N> panelOf[] = {{N::DSvis, N::VisDset},
                                     {N::VtestEn, N::VisTest},
                                     {N::Connect, N::ConMenu},
                                     {N::VisSovm, N::Sovmest},
                                     {N::Crop, N::CrpoPan}};
  const auto panel = [&](N opener) {
    for (const auto& [button, shown] : panelOf)
      if (button == opener) return shown;
    return N::None;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeysHarness h;
    for (const auto& [name, index] : c.shownBy)
      h.program.Click(name, index);
    for (auto it = c.shownBy.rbegin(); it != c.shownBy.rend(); ++it) {
      ASSERT_TRUE(h.window(panel(it->first)).visible);
      h.program.Key(WindowKey::Escape);
      EXPECT_FALSE(h.window(panel(it->first)).visible);
    }
    h.program.Key(WindowKey::Escape);  // nothing left to close
    EXPECT_FALSE(h.window(N::VisDset).visible);
  }
}

// With the message window shown, Escape closes it first, as its button does; the panel stays.
TEST(WindowKeys, EscapeClosesTheMessageWindowBeforeAnyPanel) {
  KeysHarness h;
  h.program.Click(N::DSvis, 1);
  h.program.message.Msg("Гравировка выполнена", "///", "OK", 0);
  h.program.Key(WindowKey::Escape);
  EXPECT_FALSE(h.window.message.visible);
  EXPECT_TRUE(h.window(N::VisDset).visible);
  h.program.Key(WindowKey::Escape);
  EXPECT_FALSE(h.window(N::VisDset).visible);
}

// What a panel lies over cannot take the keyboard's focus: the main column under any panel, and a
// lower panel's controls under a panel shown after it. The sketch beside the panels stays free.
TEST(WindowKeys, WhatAPanelCoversIsMarkedCovered) {
  KeysHarness h;
  EXPECT_FALSE(h.CoveredNow(N::OpenFile));
  h.program.Click(N::VtestEn, 1);
  EXPECT_TRUE(h.CoveredNow(N::OpenFile));
  EXPECT_TRUE(h.CoveredNow(N::Pause, 0));
  EXPECT_FALSE(h.CoveredNow(N::Can)) << "below the panels' lower edge";
  EXPECT_FALSE(h.CoveredNow(N::Stt));
  EXPECT_FALSE(h.CoveredNow(N::HS));
  EXPECT_FALSE(h.CoveredNow(N::GenTest));
  h.program.Click(N::DSvis, 1);
  EXPECT_TRUE(h.CoveredNow(N::GenTest)) << "the test panel lies under the settings now";
  EXPECT_FALSE(h.CoveredNow(N::WYZ));
  EXPECT_FALSE(h.CoveredNow(N::DSvis, 0));
  h.program.Key(WindowKey::Escape);
  EXPECT_FALSE(h.CoveredNow(N::GenTest));
  EXPECT_TRUE(h.CoveredNow(N::OpenFile));
}

// Ctrl+O is "Открыть" and Ctrl+V "Вставить": each only where its button could be pressed.
TEST(WindowKeys, CtrlOOpensAndCtrlVPastesAsTheirButtonsDo) {
  KeysHarness h;
  h.platform.RunFor(100);
  h.platform.dialogAnswer = "";
  h.program.Key(WindowKey::Open);
  EXPECT_EQ(h.platform.dialogPresets.size(), 1u);
  h.program.Key(WindowKey::Paste);
  EXPECT_TRUE(h.state.PicturePath.empty()) << "an empty clipboard pastes nothing";

  h.platform.clipboardPicture = h.platform.ProgramFolder() / "clip.bmp";
  testing::WriteFile(h.platform.clipboardPicture, testing::GreyBmp24(3, 2, 255));
  h.platform.RunFor(100);
  h.program.Key(WindowKey::Paste);
  EXPECT_FALSE(h.state.PicturePath.empty());

  h.platform.RunFor(200);  // the pasted picture is loaded
  EXPECT_EQ(h.state.W, 3);
  h.state.en(kFalse);  // a long operation: "Открыть" is greyed at the next tick
  h.platform.RunFor(100);
  h.program.Key(WindowKey::Open);
  EXPECT_EQ(h.platform.dialogPresets.size(), 1u);
}

// The dialog opens where the last picture chosen or dropped lies, also after a restart; before
// any, it is left to the platform (the pictures folder, else home).
TEST(PictureDialogFolder, TheDialogOpensInTheFolderOfTheLastPicture) {
  KeysHarness h;
  const fs::path pictures = h.platform.ProgramFolder() / "заказы";
  fs::create_directory(pictures);
  h.platform.dialogAnswer = (pictures / "a.bmp").string();
  h.program.Click(N::OpenFile);
  EXPECT_EQ(h.platform.dialogFolders.back(), "");
  h.platform.dialogAnswer = "";
  h.program.Click(N::OpenFile);
  EXPECT_EQ(h.platform.dialogFolders.back(), pictures);
  h.program.Drop(N::Lp, {(h.platform.ProgramFolder() / "b.png").string()});
  h.program.Click(N::OpenFile);
  EXPECT_EQ(h.platform.dialogFolders.back(), h.platform.ProgramFolder());

  h.platform.dialogAnswer = (pictures / "c.jpg").string();
  h.program.Click(N::OpenFile);
  EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), testing::ProgramEnded);
  Harness again;
  fs::copy_file(h.platform.ProgramFolder() / "window.ini", again.platform.ProgramFolder() / "window.ini");
  again.program.lifecycle.Form_Load();
  again.program.message.Hide();
  again.program.Click(N::OpenFile);
  EXPECT_EQ(again.platform.dialogFolders.back(), pictures);
}

}  // namespace
}  // namespace lumark
