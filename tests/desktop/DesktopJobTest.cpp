#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/ControlPlaces.h"
#include "desktop/Desktop.h"
#include "support/BmpFiles.h"
#include "support/ChildProcess.h"
#include "support/DotMapFiles.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using desktop::Desktop;
using namespace desktop::places;
using desktop::Eventually;
using desktop::kPatienceMs;
using desktop::OnPath;
using desktop::Wait;
using testing::ChildProcess;

// The built program on a real X server, driven as an operator drives it: a picture opened through the
// file dialog, the virtual machine selected, the start point set, "Старт"; the machine's cable pulled
// and plugged back twice during the job, the second time into another port. The workpiece shows every
// dot of the map once, plus at most one dot again for each lost link, and nothing else; the job ends
// complete (its autosave file deleted, the machine's drives off).
TEST(Desktop, AJobOpenedThroughTheDialogSurvivesTwoReplugs) {
  ASSERT_NO_FATAL_FAILURE(desktop::NeedTools());
  Desktop desktop;
  ASSERT_FALSE(desktop.work.empty());

  const fs::path picture = desktop.work / "picture.bmp";
  testing::WriteFile(picture, testing::Bmp24(60, 40, [](int32_t x, int32_t y) {
                       const auto grey = static_cast<uint8_t>(40 + (x * 7 + y * 3) % 200);
                       return testing::Bgr{grey, grey, grey};
                     }));
  {
    ChildProcess tool({LUMARK_TOOL_PATH, "dotmap", picture.string(), (desktop.work / "map.pgm").string()});
    ASSERT_EQ(tool.WaitForExit(kPatienceMs), 0);
  }
  const std::vector<testing::Dot> dots = testing::DotsOfMapFile(desktop.work / "map.pgm");
  ASSERT_GT(dots.size(), 500u);

  ASSERT_TRUE(desktop.StartDisplay());
  ASSERT_TRUE(desktop.StartMachine(20));
  ASSERT_TRUE(desktop.StartProgram());

  // The first start's note on the default settings.
  ASSERT_TRUE(desktop.CloseFirstStartNote());

  // "Открыть": the file dialog, the picture's path typed into it.
  ASSERT_TRUE(desktop.Click(kOpen.x, kOpen.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return !desktop.Find("^Открыть$").empty(); }));
  ASSERT_TRUE(desktop.Xdotool({"windowactivate", "--sync", desktop.Find("^Открыть$")}));
  Wait(300);
  ASSERT_TRUE(desktop.Xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(desktop.Xdotool({"type", "--delay", "10", picture.string()}));
  Wait(300);
  // The first Return may only close the name field's completion list.
  for (int press = 0; press < 3 && !desktop.Find("^Открыть$").empty(); ++press) {
    ASSERT_TRUE(desktop.Xdotool({"key", "Return"}));
    Eventually(1500, [&] { return desktop.Find("^Открыть$").empty(); });
  }
  ASSERT_TRUE(desktop.Find("^Открыть$").empty());
  Wait(1000);

  // "Выбор станка >>>", the machine's row, "Выбрать".
  ASSERT_TRUE(desktop.Click(kMachinePanel.x, kMachinePanel.y));
  Wait(1000);
  ASSERT_TRUE(desktop.Click(kFirstMachine.x, kFirstMachine.y));
  Wait(500);
  ASSERT_TRUE(desktop.Click(kSelect.x, kSelect.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.MachineStatus().find(", connected") != std::string::npos;
  })) << desktop.MachineStatus();
  Wait(500);

  ASSERT_TRUE(desktop.Click(kStartPointTopLeft.x, kStartPointTopLeft.y));
  Wait(500);
  ASSERT_TRUE(desktop.Click(kStart.x, kStart.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return desktop.AutosaveFileExists(); }));

  const auto dotCount = static_cast<int64_t>(dots.size());
  for (const auto& [atStrike, place] : {std::pair{dotCount / 4, 0}, std::pair{dotCount * 3 / 5, 3}}) {
    ASSERT_TRUE(Eventually(60000, [&] { return desktop.Strikes() >= atStrike; }));
    ASSERT_TRUE(desktop.Tell("unplug 0"));
    Wait(1500);
    ASSERT_TRUE(desktop.Tell("plug 0 " + std::to_string(place)));
    ASSERT_TRUE(Eventually(kPatienceMs, [&] {
      return desktop.MachineStatus().find(", connected") != std::string::npos;
    })) << "the program did not find the machine again";
  }

  // Done: the autosave file is deleted and the machine, its drives off, strikes no more.
  ASSERT_TRUE(Eventually(120000, [&] { return !desktop.AutosaveFileExists(); })) << "the job did not end";
  int64_t strikes = -1;
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    const int64_t now = desktop.Strikes();
    const bool still = now == strikes;
    strikes = now;
    return still && desktop.MachineStatus().find("drives off") != std::string::npos;
  }));
  desktop.StopProgram();
  ASSERT_TRUE(desktop.StopMachine());

  const std::vector<testing::NeedlePoint> struck = testing::StrikesOfLog(desktop.work / "strikes.txt");
  const testing::Tally tally = testing::TallyStrikes(struck, dots);
  EXPECT_EQ(tally.never, 0);
  EXPECT_EQ(tally.stray, 0);
  EXPECT_LE(tally.twice, 2);
  EXPECT_LE(struck.size(), dots.size() + 2);
}

}  // namespace
}  // namespace lumark
