#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/WindowPlace.h"
#include "support/BmpFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::ProgramEnded;

// openbox's frame: a title bar of 20 pixels, borders of 1 and a handle of 5 below.
constexpr FrameMargins kOpenbox{1, 20, 1, 5};

TEST(WindowPlace, TheWindowWithItsFrameStaysInsideTheFreeArea) {
  const ScreenRect screen{0, 0, 1920, 1080};
  const ScreenRect halfScale{0, 0, 960, 540};  // the same screen at a scale factor of 2
  const ScreenRect besidePanel{0, 30, 1280, 994};
  const struct {
    const char* what;
    WindowPlace place;
    ScreenRect area;
    FrameMargins frame;
    WindowPlace fitted;
  } cases[] = {
      {"inside already", {100, 80, 900, 700}, screen, kOpenbox, {100, 80, 900, 700}},
      {"taller than the screen", {0, 20, 392, 1120}, screen, kOpenbox, {0, 0, 392, 1055}},
      {"at scale 2, the start's 392 x 560", {0, 0, 392, 560}, halfScale, kOpenbox, {0, 0, 392, 515}},
      {"off the right edge", {1700, 100, 400, 300}, screen, kOpenbox, {1518, 100, 400, 300}},
      {"above and left of the area", {-50, 0, 400, 300}, besidePanel, kOpenbox, {0, 30, 400, 300}},
      {"wider than the area", {-10, 40, 3000, 300}, besidePanel, kOpenbox, {0, 40, 1278, 300}},
      {"no frame known yet", {0, 0, 2000, 2000}, screen, {}, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitInArea(c.place, c.area, c.frame), c.fitted);
  }
  EXPECT_EQ(FillArea(screen, kOpenbox), (WindowPlace{0, 0, 1918, 1055}));
  EXPECT_EQ(FillArea(besidePanel, {}), (WindowPlace{0, 30, 1280, 994}));
}

TEST(WindowPlace, WindowIniKeepsThePlaceAndThePictureFolder) {
  WindowMemory memory;
  memory.place = WindowPlace{-8, 40, 1200, 900};
  memory.pictureFolder = "/home/operator/Изображения/заказы";
  const std::string text = WindowMemoryText(memory);
  EXPECT_EQ(text, "left=-8\ntop=40\nwidth=1200\nheight=900\nfolder=/home/operator/Изображения/заказы\n");
  const WindowMemory back = ParseWindowMemory(text);
  EXPECT_EQ(back.place, memory.place);
  EXPECT_EQ(back.pictureFolder, memory.pictureFolder);
  // A folder whose name breaks a line is not written: it would not be read back as it was.
  memory.pictureFolder = "/tmp/a\nleft=5";
  EXPECT_EQ(ParseWindowMemory(WindowMemoryText(memory)).pictureFolder, "");
}

TEST(WindowPlace, AWindowIniThatIsDamagedGivesNoPlace) {
  const struct {
    const char* text;
    bool placed;
  } cases[] = {
      {"left=1\r\ntop=2\r\nwidth=3\r\nheight=4\r\n", true},
      {"left=1\ntop=2\nwidth=3\n", false},
      {"left=1\ntop=2\nwidth=0\nheight=4\n", false},
      {"left=1\ntop=2\nwidth=3x\nheight=4\n", false},
      {"left=1\ntop=2\nwidth=99999999999\nheight=4\n", false},
      {"left=\ntop=\nwidth=\nheight=\n", false},
      {"", false},
      {"\xff\xfe=\n==\nleft", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWindowMemory(c.text).place.has_value(), c.placed);
  }
}

struct PlacingHarness : Harness {
  PlacingHarness() { platform.freeScreenArea = {0, 0, 1920, 1080}; }
  fs::path WindowIni() { return platform.ProgramFolder() / "window.ini"; }
  std::string WindowIniText() {
    const auto bytes = testing::ReadFile(WindowIni());
    return {bytes.begin(), bytes.end()};
  }
  void Close() { EXPECT_THROW(program.lifecycle.Form_QueryUnload(), ProgramEnded); }
};

// The first start shows as much of the sketch as the screen allows: the whole free area. Once the
// window manager's frame is known, the frame is what fills the area, never more.
TEST(WindowPlacing, TheFirstStartFillsTheFreeAreaOfTheScreen) {
  PlacingHarness h;
  h.platform.freeScreenArea = {0, 0, 960, 540};  // 1920 x 1080 at a scale factor of 2
  h.program.lifecycle.Form_Load();
  const FormModel& f = h.window.form;
  EXPECT_TRUE(f.placed);
  EXPECT_EQ((WindowPlace{f.left, f.top, f.width, f.height}), (WindowPlace{0, 0, 960, 540}));
  h.program.FrameMeasured({1, 10, 1, 3});
  EXPECT_EQ((WindowPlace{f.left, f.top, f.width, f.height}), (WindowPlace{0, 0, 958, 527}));
  // The layout follows the size the window reports: the scroll bar and the status label end inside.
  h.program.Resized(958, 527);
  EXPECT_EQ(h.window(ControlName::HS).top + h.window(ControlName::HS).height, 527);
  const Control& status = h.window(ControlName::Stt);
  EXPECT_LE(status.top + status.height, 527);
}

// The place and size the operator gave the window come back at the next start, brought onto the
// screen where it has become smaller; without a screen to measure nothing is placed.
TEST(WindowPlacing, ThePlaceOfTheLastCloseComesBackOnTheScreen) {
  PlacingHarness h;
  h.program.lifecycle.Form_Load();
  h.program.Moved(99, 60);
  h.window.form.width = 900;
  h.window.form.height = 700;
  h.Close();
  EXPECT_EQ(h.WindowIniText(), "left=99\ntop=60\nwidth=900\nheight=700\n");
  const auto conf = testing::ReadFile(h.platform.ProgramFolder() / "conf.ini");
  EXPECT_EQ(std::count(conf.begin(), conf.end(), '\n'), 10) << "conf.ini keeps its ten lines";

  PlacingHarness again;
  fs::copy_file(h.WindowIni(), again.WindowIni());
  again.program.lifecycle.Form_Load();
  const FormModel& f = again.window.form;
  EXPECT_EQ((WindowPlace{f.left, f.top, f.width, f.height}), (WindowPlace{99, 60, 900, 700}));

  PlacingHarness smaller;
  smaller.platform.freeScreenArea = {0, 0, 800, 600};
  fs::copy_file(h.WindowIni(), smaller.WindowIni());
  smaller.program.lifecycle.Form_Load();
  smaller.program.FrameMeasured(kOpenbox);
  const FormModel& s = smaller.window.form;
  EXPECT_EQ((WindowPlace{s.left, s.top, s.width, s.height}), (WindowPlace{0, 0, 798, 575}));

  PlacingHarness noScreen;
  noScreen.platform.freeScreenArea = {};
  fs::copy_file(h.WindowIni(), noScreen.WindowIni());
  noScreen.program.lifecycle.Form_Load();
  EXPECT_FALSE(noScreen.window.form.placed);
  EXPECT_EQ(noScreen.window.form.width, 900);
}

// A window.ini that is no regular file, or holds nothing usable, is passed by: the first start's
// place is taken, and the file is written anew at the close.
TEST(WindowPlacing, AWindowIniThatCannotBeReadIsPassedBy) {
  PlacingHarness h;
  fs::create_directory(h.WindowIni());
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window.form.width, 1920);
  PlacingHarness garbage;
  testing::WriteFile(garbage.WindowIni(), {'\x00', 'l', 'e', 'f', 't', '='});
  garbage.program.lifecycle.Form_Load();
  EXPECT_EQ(garbage.window.form.width, 1920);
  garbage.Close();
  EXPECT_EQ(ParseWindowMemory(garbage.WindowIniText()).place, (WindowPlace{0, 0, 1920, 1080}));
}

}  // namespace
}  // namespace lumark
