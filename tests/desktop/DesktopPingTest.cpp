#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "desktop/Desktop.h"
#include "desktop/WmPings.h"
#include "support/BmpFiles.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using desktop::Desktop;
using desktop::Eventually;
using desktop::kPatienceMs;
using desktop::Wait;

// The longest a window may keep a window manager's ping unanswered: past it, the window counts as
// frozen to the operator.
constexpr double kLongestAnswerMs = 200;
constexpr char kReturning[] = "Каретка возвращается в начальную точку";

// A job at the machine's own pace on a 3000 x 3000 picture, "Отмена" a few seconds into it, and the
// carriage's return to the start point: the window answers every ping of the window manager within
// 200 ms all the while, and the status says the carriage returns while it does. What the X server
// itself was late (every core busy) is the server's, not the program's: the tool takes it off.
TEST(DesktopPing, TheWindowAnswersThroughAJobItsCancelAndTheReturnAtTheMachinesPace) {
  ASSERT_NO_FATAL_FAILURE(desktop::NeedTools());
  Desktop desktop;
  ASSERT_FALSE(desktop.work.empty());
  const fs::path picture = desktop.work / "picture.bmp";
  testing::WriteFile(picture, testing::Bmp24(3000, 3000, [](int32_t x, int32_t y) {
                       const auto grey = static_cast<uint8_t>(60 + (x / 7 + y / 5) % 160);
                       return testing::Bgr{grey, grey, grey};
                     }));

  ASSERT_TRUE(desktop.StartDisplay());
  ASSERT_TRUE(desktop.StartMachine(1));
  ASSERT_TRUE(desktop.StartProgram());
  ASSERT_TRUE(desktop.CloseFirstStartNote());
  ASSERT_TRUE(desktop.OpenPicture(picture));
  ASSERT_TRUE(Eventually(60000, [&] { return desktop.Status().find("Ширина =3000") != std::string::npos; }))
      << desktop.Status();
  ASSERT_TRUE(desktop.SelectFirstMachine()) << desktop.MachineStatus();
  ASSERT_TRUE(desktop.Click(136, 112));  // the start point at the top left corner
  Wait(500);

  const std::string window = desktop.MainWindow();
  desktop::WmPings pings(desktop, window);
  ASSERT_TRUE(desktop.Click(136, 308));  // "Старт"
  ASSERT_TRUE(Eventually(60000, [&] { return desktop.Strikes() > 0; })) << desktop.MachineStatus();
  Wait(6000);
  ASSERT_TRUE(desktop.Click(140, 368));  // "Отмена"
  bool toldOfTheReturn = false;
  ASSERT_TRUE(Eventually(120000, [&] {
    toldOfTheReturn = toldOfTheReturn || desktop.Status().find(kReturning) != std::string::npos;
    return desktop.Find("^Лумарк  .*\\(Гравировка\\)$").empty();
  })) << "the job did not end";
  const std::optional<desktop::WmPings::Result> times = pings.Stop();
  ASSERT_TRUE(times);
  std::cout << "pings at the machine's pace: " << times->line << "\n" << times->slow;
  EXPECT_TRUE(toldOfTheReturn) << desktop.Status();
  EXPECT_GE((*times)["pings"], 100);
  EXPECT_LE((*times)["program_max"], kLongestAnswerMs) << times->line << "\n" << times->slow;
}

}  // namespace
}  // namespace lumark
