#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/Desktop.h"
#include "support/BmpFiles.h"
#include "support/ChildProcess.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using desktop::Desktop;
using desktop::Eventually;
using desktop::kPatienceMs;
using desktop::NeedTools;
using desktop::OnPath;
using desktop::Wait;
using testing::ChildProcess;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr char kScreen[] = "1920x1080x24";

bool OnTheScreen(const Desktop::Frame& f) {
  return f.left >= 0 && f.top >= 0 && f.left + f.width <= kScreenWidth && f.top + f.height <= kScreenHeight;
}

// The same place to a pixel or two: at a scale factor of 2 the program keeps places in its own
// pixels, two of the screen's each.
bool Near(const Desktop::Frame& a, const Desktop::Frame& b) {
  const auto close = [](int x, int y) { return x - y <= 2 && y - x <= 2; };
  return close(a.left, b.left) && close(a.top, b.top) && close(a.width, b.width) && close(a.height, b.height);
}

std::string Describe(const Desktop::Frame& f) {
  return std::to_string(f.width) + "x" + std::to_string(f.height) + "+" + std::to_string(f.left) + "+" +
         std::to_string(f.top);
}

// The operator's first start on a 1920 x 1080 screen, at a scale factor of 1 and of 2: the whole
// window, frame, scroll bar and status label included, is on the screen, and it takes nearly all
// of it. The size and the place the operator then gives it come back at the next start.
TEST(DesktopWindow, TheWindowIsOnTheScreenAtAnyScaleAndKeepsItsPlace) {
  ASSERT_NO_FATAL_FAILURE(NeedTools());
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scale);
    Desktop desktop;
    ASSERT_FALSE(desktop.work.empty());
    ASSERT_TRUE(desktop.StartDisplay(kScreen));
    const std::vector<std::string> scaled{std::string("QT_SCALE_FACTOR=") + scale};
    ASSERT_TRUE(desktop.StartProgram(scaled));
    ASSERT_TRUE(desktop.CloseFirstStartNote());

    const std::string window = desktop.MainWindow();
    const std::optional<Desktop::Frame> first = desktop.SettledFrameOf(window);
    ASSERT_TRUE(first);
    EXPECT_TRUE(OnTheScreen(*first)) << Describe(*first);
    EXPECT_GE(first->width, kScreenWidth * 9 / 10) << Describe(*first);
    EXPECT_GE(first->height, kScreenHeight * 9 / 10) << Describe(*first);

    // The operator makes it smaller and moves it; the frame's corner is where it was put.
    ASSERT_TRUE(desktop.Xdotool({"windowsize", window, "900", "700"}));
    ASSERT_TRUE(desktop.Xdotool({"windowmove", window, "121", "90"}));
    const std::optional<Desktop::Frame> given = desktop.SettledFrameOf(window);
    ASSERT_TRUE(given);
    ASSERT_NE(*given, *first);

    // Closed as the operator closes it (openbox: Alt+F4), and started again on the same folder.
    ASSERT_TRUE(desktop.Press(window, "alt+F4"));
    ASSERT_EQ(desktop.ProgramExit(kPatienceMs), 0);
    ASSERT_TRUE(fs::exists(desktop.DataFolder() / "window.ini"));
    ASSERT_TRUE(desktop.StartProgram(scaled));
    const std::optional<Desktop::Frame> again = desktop.SettledFrameOf(desktop.MainWindow());
    ASSERT_TRUE(again);
    EXPECT_TRUE(Near(*again, *given)) << Describe(*again) << " after " << Describe(*given);
  }
}

// Escape puts the settings panel away: the main column under it shows again, as before it came.
TEST(DesktopWindow, EscapeClosesTheSettingsPanel) {
  ASSERT_NO_FATAL_FAILURE(NeedTools());
  Desktop desktop;
  ASSERT_FALSE(desktop.work.empty());
  ASSERT_TRUE(desktop.StartDisplay(kScreen));
  ASSERT_TRUE(desktop.StartProgram());
  ASSERT_TRUE(desktop.CloseFirstStartNote());
  const std::string window = desktop.MainWindow();
  ASSERT_TRUE(desktop.SettledFrameOf(window));
  // The rows of "Обрезка" and of the turns: far from the focus frame, under the panel when it is shown.
  const std::string underThePanel = "185x60+0+40";
  const fs::path before = desktop.work / "before.png", shown = desktop.work / "shown.png",
                 after = desktop.work / "after.png";
  ASSERT_TRUE(desktop.SaveWindow(window, before, underThePanel));

  ASSERT_TRUE(desktop.Click(92, 220));  // "Настройки >>>"
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.SaveWindow(window, shown, underThePanel) &&
           desktop.PixelsApart(before, shown).value_or(0) > 100;
  })) << "the settings panel did not come";

  ASSERT_TRUE(desktop.Press(window, "Escape"));
  EXPECT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.SaveWindow(window, after, underThePanel) && desktop.PixelsApart(before, after) == 0;
  })) << "the settings panel is still there";
}

// A start the program refuses says why in a window of its own, found by its title, which the
// operator closes; then that start ends. Once a second start on the folder of a running program,
// once a folder that others may write to.
TEST(DesktopWindow, ARefusedStartShowsItsReasonInAWindow) {
  ASSERT_NO_FATAL_FAILURE(NeedTools());
  Desktop desktop;
  ASSERT_FALSE(desktop.work.empty());
  ASSERT_TRUE(desktop.StartDisplay(kScreen));
  ASSERT_TRUE(desktop.StartProgram());
  ASSERT_TRUE(desktop.CloseFirstStartNote());

  const fs::path open = desktop.work / "open";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  const struct {
    const char* what;
    std::vector<std::string> arguments;
  } starts[] = {{"a second start on the same folder", {}},
                {"a folder others may write to", {"--data", open.string()}}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.what);
    const std::unique_ptr<ChildProcess> refused = desktop.StartLumark(start.arguments);
    ASSERT_TRUE(Eventually(kPatienceMs, [&] { return !desktop.Find("^Лумарк$").empty(); }))
        << "no window tells why";
    const std::string box = desktop.Find("^Лумарк$");
    EXPECT_EQ(refused->WaitForExit(500), std::nullopt) << "it waits for the operator";
    // A window of its own, above the others: not a dialog of a main window that never came, which
    // a window manager may keep behind the others and out of the task bar.
    const std::string properties =
        desktop.Properties(box, {"WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE"});
    EXPECT_NE(properties.find("WM_TRANSIENT_FOR:  not found"), std::string::npos) << properties;
    EXPECT_EQ(properties.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_STATE_ABOVE"), std::string::npos) << properties;
    ASSERT_TRUE(desktop.Press(box, "Return"));
    EXPECT_EQ(refused->WaitForExit(kPatienceMs), 1);
    EXPECT_TRUE(desktop.Find("^Лумарк$").empty());
  }
  EXPECT_FALSE(desktop.MainWindow().empty()) << "the first program runs on";
  EXPECT_FALSE(fs::exists(open / "conf.ini"));
}

// The lines of what the window of this title says (ui/WindowTexts.h).
std::vector<std::string> LinesOfWindow(const std::string& texts, const std::string& title) {
  std::vector<std::string> lines;
  bool in = false;
  std::istringstream all(texts);
  for (std::string line; std::getline(all, line);) {
    if (line.rfind("window\t", 0) == 0) in = line == "window\t" + title;
    if (in) lines.push_back(line);
  }
  return lines;
}

// The fields of a line, split at its tabs.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');)
    fields.push_back(field);
  return fields;
}

// The words of Latin letters in a text.
std::vector<std::string> LatinWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::exchange(word, ""));
    }
  }
  return words;
}

// Under LANG=C, where the system has no language, the file dialog of "Открыть" on the real desktop
// says nothing in English: no caption, button, hint, column head or cell (the picture's type names
// its format, Windows BMP, and the picture its extension), and each column is wide enough for its head and
// its widest cell, inside the view. The folder's path is the operator's, not the dialog's words.
TEST(DesktopWindow, TheFileDialogUnderLangCSpeaksRussianAndCutsNoColumn) {
  ASSERT_NO_FATAL_FAILURE(NeedTools());
  Desktop desktop;
  ASSERT_FALSE(desktop.work.empty());
  const fs::path home = desktop.work / "дом";
  fs::create_directories(home / "заказы");
  testing::WriteFile(home / "снимок.bmp", testing::GreyBmp24(40, 30, 128));
  ASSERT_TRUE(desktop.StartDisplay(kScreen));
  // The language is C; the characters stay UTF-8, as the window titles the tests find need.
  ASSERT_TRUE(
      desktop.StartProgram({"LANG=C", "LC_ALL=", "LC_CTYPE=C.UTF-8", "LANGUAGE=", "HOME=" + home.string()}));
  ASSERT_TRUE(desktop.CloseFirstStartNote());
  ASSERT_TRUE(desktop.Click(136, 20));  // "Открыть"
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return !desktop.Find("^Открыть$").empty(); }));
  // Qt's file model reads the folder on a thread of its own; the columns are fitted once it has.
  std::vector<std::string> dialog;
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    dialog = LinesOfWindow(desktop.Texts(), "Открыть");
    const std::string all = [&] {
      std::string joined;
      for (const std::string& line : dialog)
        joined += line + "\n";
      return joined;
    }();
    return all.find("\tснимок.bmp\t") != std::string::npos && all.find("\tзаказы\t") != std::string::npos;
  })) << desktop.Texts();
  Wait(1000);
  dialog = LinesOfWindow(desktop.Texts(), "Открыть");

  int columns = 0;
  for (const std::string& line : dialog) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 2) continue;
    // The folder's path, in the folder box and the name field, is the operator's.
    if (f[1] == "lookInCombo" || f[1] == "fileNameEdit") continue;
    // What the line says: the title of a window, the texts behind the object's name of the others.
    std::string said;
    for (std::size_t field = f[0] == "window" ? 1 : 2; field < f.size(); ++field)
      said += f[field] + " ";
    for (const std::string& word : LatinWords(said)) {
      EXPECT_TRUE(word == "bmp" || word == "BMP" || word == "Windows") << "\"" << word << "\" in " << line;
    }
    if (f[0] == "column" && f.size() == 7) {
      ++columns;
      const int width = std::stoi(f[3]), widest = std::stoi(f[4]), end = std::stoi(f[5]),
                view = std::stoi(f[6]);
      EXPECT_GE(width, widest) << "cut: " << line;
      EXPECT_LE(end, view) << "outside the view: " << line;
    }
  }
  EXPECT_EQ(columns, 4) << desktop.Texts();
}

}  // namespace
}  // namespace lumark
