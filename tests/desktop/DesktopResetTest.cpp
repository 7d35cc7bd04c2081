#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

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
using desktop::Wait;

// The program's message window, titled as the main window, is shown beside it.
bool MessageShown(Desktop& desktop) {
  const std::string windows =
      desktop.Xdotool({"search", "--onlyvisible", "--name", "^Лумарк  "}).value_or("");
  return std::count(windows.begin(), windows.end(), '\n') >= 2;
}

// The one virtual machine, selected through "Выбор станка".
void SelectTheMachine(Desktop& desktop) {
  ASSERT_TRUE(desktop.Click(kMachinePanel.x, kMachinePanel.y));
  Wait(1000);
  ASSERT_TRUE(desktop.Click(kFirstMachine.x, kFirstMachine.y));
  Wait(500);
  ASSERT_TRUE(desktop.Click(kSelect.x, kSelect.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.MachineStatus().find(", connected") != std::string::npos;
  })) << desktop.MachineStatus();
  Wait(500);
}

// The machine let go of with its drives off, its carriage where the reset left it.
void ExpectLetGoOf(Desktop& desktop, const std::string& where) {
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    const std::string status = desktop.MachineStatus();
    return status.find(", connected") == std::string::npos && status.find("drives off") != std::string::npos;
  })) << desktop.MachineStatus();
  EXPECT_NE(desktop.MachineStatus().find(where), std::string::npos) << desktop.MachineStatus();
}

struct DesktopReset : ::testing::Test {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(desktop::NeedTools());
    ASSERT_FALSE(desktop.work.empty());
    ASSERT_TRUE(desktop.StartDisplay());
    ASSERT_TRUE(desktop.StartMachine(20));
    ASSERT_TRUE(desktop.StartProgram());
    ASSERT_TRUE(desktop.CloseFirstStartNote());
  }
  Desktop desktop;
};

// "Канал связи" with the machine switched off and on 3 s into its 20 s: the test says it was not
// carried out and the lost position is told, the machine let go of with its drives off.
TEST_F(DesktopReset, TheLinkTestNoticesAMachineSwitchedOffAndOn) {
  ASSERT_NO_FATAL_FAILURE(SelectTheMachine(desktop));
  ASSERT_TRUE(desktop.Click(kTestPanel.x, kTestPanel.y));
  Wait(500);
  ASSERT_TRUE(desktop.Click(kLinkTest.x, kLinkTest.y));
  Wait(3000);
  ASSERT_TRUE(desktop.Tell("power 0"));
  ASSERT_TRUE(Eventually(40000, [&] { return MessageShown(desktop); })) << "no message of a lost position";
  ASSERT_NO_FATAL_FAILURE(ExpectLetGoOf(desktop, ", number 255, "));
}

// A job cancelled, the machine switched off and on, "Продолжить": the machine is asked before the
// carriage is sent anywhere, so it stays where it was reset (its new 0) with its drives off.
TEST_F(DesktopReset, ContinueOnAMachineSwitchedOffAndOnMovesNothing) {
  const fs::path picture = desktop.work / "picture.bmp";
  testing::WriteFile(picture, testing::Bmp24(60, 40, [](int32_t x, int32_t y) {
                       const auto grey = static_cast<uint8_t>(40 + (x * 7 + y * 3) % 200);
                       return testing::Bgr{grey, grey, grey};
                     }));
  ASSERT_TRUE(desktop.OpenThroughTheDialog(kOpen.x, kOpen.y, picture));
  Wait(1000);
  ASSERT_NO_FATAL_FAILURE(SelectTheMachine(desktop));
  ASSERT_TRUE(desktop.Click(kStartPointTopLeft.x, kStartPointTopLeft.y));
  Wait(500);
  ASSERT_TRUE(desktop.Click(kStart.x, kStart.y));
  ASSERT_TRUE(Eventually(60000, [&] { return desktop.Strikes() >= 200; }));
  ASSERT_TRUE(desktop.Click(kCancel.x, kCancel.y));
  // The job has ended once the carriage is back at the start point and the machine strikes no more.
  int64_t strikes = -1;
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    const int64_t now = desktop.Strikes();
    const bool still = now == strikes;
    strikes = now;
    if (!still) Wait(500);
    return still && desktop.MachineStatus().find("drives off") != std::string::npos;
  })) << desktop.MachineStatus();

  ASSERT_TRUE(desktop.Tell("power 0"));
  Wait(500);
  ASSERT_TRUE(desktop.Click(kRestorePanel.x, kRestorePanel.y));
  Wait(500);
  ASSERT_TRUE(desktop.Click(kContinue.x, kContinue.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return MessageShown(desktop); }))
      << "no message of a lost position";
  ASSERT_NO_FATAL_FAILURE(ExpectLetGoOf(desktop, ", x 0, y 0, number 255, "));
  EXPECT_EQ(desktop.Strikes(), strikes);
}

}  // namespace
}  // namespace lumark
