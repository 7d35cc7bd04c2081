#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/ControlPlaces.h"
#include "desktop/Desktop.h"
#include "support/BmpFiles.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using desktop::Desktop;
using namespace desktop::places;
using desktop::Eventually;
using desktop::kPatienceMs;

// Places in the main window, in pixels: the frame around the sketch begins right of the column of
// controls, and the sketch lies in it a few pixels from its corner.
constexpr int kFrameX = 400, kFrameY = 400;  // below and right of any picture of these tests

std::vector<uint8_t> Shaded(int32_t width, int32_t height) {
  return testing::Bmp24(width, height, [](int32_t x, int32_t y) {
    const auto grey = static_cast<uint8_t>(40 + (x * 7 + y * 3) % 200);
    return testing::Bgr{grey, grey, grey};
  });
}

// The status's line of the picture's width; the number stands right-aligned in four places.
std::string WidthText(int pixels) {
  const std::string number = std::to_string(pixels);
  return "Ширина =" + std::string(4 - std::min<std::size_t>(number.size(), 4), ' ') + number + "пик";
}

// A file manager that allows both a move and a copy and proposes the move (the operator held Shift,
// or it moves by default between folders of one disk): were the drop taken as a move, it would
// delete the operator's picture once the program said it was done. The program takes it as a copy:
// onto the sketch's frame before any picture, and onto the sketch, the picture is loaded and the
// file stays as it was. During a job the picture is refused with the program's message, nothing is
// loaded, and the file stays too.
TEST(DesktopDrop, ADropOfferedAsAMoveIsTakenAsACopyAndRefusedDuringAJob) {
  ASSERT_NO_FATAL_FAILURE(desktop::NeedTools());
  Desktop desktop;
  ASSERT_FALSE(desktop.work.empty());
  const fs::path folder = desktop.work / "pictures";
  fs::create_directories(folder);
  ASSERT_TRUE(desktop.StartDisplay());
  ASSERT_TRUE(desktop.StartMachine(1));
  ASSERT_TRUE(desktop.StartProgram());
  ASSERT_TRUE(desktop.CloseFirstStartNote());

  const struct {
    const char* what;
    const char* name;
    int width, height;
    int x, y;
  } drops[] = {
      {"onto the sketch's frame, no picture yet", "first.bmp", 60, 40, kFrameX, kFrameY},
      {"onto the sketch of the first picture", "second.bmp", 200, 120, kSketch.x, kSketch.y},
  };
  for (const auto& drop : drops) {
    SCOPED_TRACE(drop.what);
    const fs::path picture = folder / drop.name;
    const std::vector<uint8_t> bytes = Shaded(drop.width, drop.height);
    testing::WriteFile(picture, bytes);
    const Desktop::DragReport report = desktop.DragOnto(picture, drop.x, drop.y, "move");
    EXPECT_EQ(report.exit, 0) << report.said;
    EXPECT_NE(report.said.find("status accepted XdndActionCopy\n"), std::string::npos) << report.said;
    EXPECT_NE(report.said.find("finished accepted XdndActionCopy\n"), std::string::npos) << report.said;
    EXPECT_TRUE(Eventually(kPatienceMs, [&] {
      return desktop.Status().find(WidthText(drop.width)) != std::string::npos;
    })) << desktop.Status();
    EXPECT_EQ(testing::ReadFile(picture), bytes) << "the dropped file is kept as it was";
  }

  ASSERT_TRUE(desktop.SelectFirstMachine()) << desktop.MachineStatus();
  const std::string window = desktop.MainWindow();
  ASSERT_TRUE(desktop.Click(kStart.x, kStart.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return desktop.NameOf(window).ends_with("(Гравировка)"); }))
      << "the job did not start";

  const fs::path inTheJob = folder / "third.bmp";
  const std::vector<uint8_t> bytes = Shaded(90, 70);
  testing::WriteFile(inTheJob, bytes);
  const Desktop::DragReport report = desktop.DragOnto(inTheJob, kSketch.x, kSketch.y, "move");
  EXPECT_EQ(report.exit, 0) << report.said;
  EXPECT_EQ(report.said.find("XdndActionMove"), std::string::npos) << report.said;
  EXPECT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.Says("Идёт гравировка: изображение не загружено.");
  })) << desktop.Texts();
  EXPECT_NE(desktop.Status().find(WidthText(200)), std::string::npos) << desktop.Status();
  EXPECT_EQ(testing::ReadFile(inTheJob), bytes) << "the refused file is kept as it was";
  EXPECT_TRUE(desktop.NameOf(window).ends_with("(Гравировка)")) << "the job runs on";
}

}  // namespace
}  // namespace lumark
