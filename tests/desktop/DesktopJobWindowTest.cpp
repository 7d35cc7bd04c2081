#include <gtest/gtest.h>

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

// The status's line of a label ("Время:", "Осталось:"), or "".
std::string StatusLine(const std::string& status, const std::string& label) {
  const std::size_t at = status.find(label);
  if (at == std::string::npos) return "";
  const std::size_t end = status.find("\\n", at);
  return status.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A job at the machine's own pace. "Пауза" holds it: the caption says " (Пауза)" and neither the
// elapsed nor the remaining time runs on; released, the caption says " (Гравировка)" again. Then
// the machine's cable is pulled, and "Отмена" during the link search ends the search and the job:
// the message says so, and the machine list no longer offers the machine that is gone.
TEST(DesktopJobWindow, APauseStopsTheTimesAndACancelEndsTheLinkSearch) {
  ASSERT_NO_FATAL_FAILURE(desktop::NeedTools());
  Desktop desktop;
  ASSERT_FALSE(desktop.work.empty());
  const fs::path picture = desktop.work / "picture.bmp";
  testing::WriteFile(picture, testing::Bmp24(400, 300, [](int32_t x, int32_t y) {
                       const auto grey = static_cast<uint8_t>(40 + (x * 7 + y * 3) % 200);
                       return testing::Bgr{grey, grey, grey};
                     }));
  ASSERT_TRUE(desktop.StartDisplay());
  ASSERT_TRUE(desktop.StartMachine(1));
  ASSERT_TRUE(desktop.StartProgram());
  ASSERT_TRUE(desktop.CloseFirstStartNote());
  ASSERT_TRUE(desktop.OpenPicture(picture));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.Status().find("Ширина = 400") != std::string::npos;
  })) << desktop.Status();
  ASSERT_TRUE(desktop.SelectFirstMachine()) << desktop.MachineStatus();
  Wait(500);
  const std::string window = desktop.MainWindow();
  ASSERT_TRUE(desktop.Click(kStart.x, kStart.y));

  // The remaining time is estimated after ten seconds of work.
  ASSERT_TRUE(Eventually(60000, [&] { return !StatusLine(desktop.Status(), "Осталось:").empty(); }))
      << desktop.Status();
  ASSERT_FALSE(desktop.Find("\\(Гравировка\\)$").empty());
  ASSERT_TRUE(desktop.Click(kPause.x, kPause.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return !desktop.Find("^Лумарк  .*\\(Пауза\\)$").empty(); }))
      << "the caption does not say the job is paused";
  Wait(1500);  // the dot under way and the last second's figures
  const std::string held = desktop.Status();
  const int64_t struck = desktop.Strikes();
  Wait(4000);
  EXPECT_EQ(StatusLine(desktop.Status(), "Время:"), StatusLine(held, "Время:")) << desktop.Status();
  EXPECT_EQ(StatusLine(desktop.Status(), "Осталось:"), StatusLine(held, "Осталось:")) << desktop.Status();
  EXPECT_EQ(desktop.Strikes(), struck) << "the machine struck on in the pause";
  ASSERT_TRUE(desktop.Click(kPause.x, kPause.y));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return !desktop.Find("^Лумарк  .*\\(Гравировка\\)$").empty(); }));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return desktop.Strikes() > struck; }));

  ASSERT_TRUE(desktop.Tell("unplug 0"));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.Says("Производится попытка востановления связи");
  })) << desktop.Texts();
  ASSERT_TRUE(desktop.Click(kCancel.x, kCancel.y));
  EXPECT_TRUE(Eventually(kPatienceMs, [&] {
    return desktop.Says(
        "Поиск станка отменён, связь не восстановлена.\\nГравировка прервана. Подключите "
        "станок, выберите его и нажмите \"Продолжить\".");
  })) << desktop.Texts();
  const auto engraving = [&] { return desktop.NameOf(window).ends_with("(Гравировка)"); };
  EXPECT_TRUE(Eventually(kPatienceMs, [&] { return !engraving(); })) << "the job did not end";
  // The message came during the job; its title follows the caption to the job's end.
  EXPECT_TRUE(Eventually(kPatienceMs, [&] { return !desktop.Says("(Гравировка)"); })) << desktop.Texts();
  EXPECT_TRUE(Eventually(kPatienceMs, [&] { return desktop.Says("row\t\tНет станков"); })) << desktop.Texts();
  EXPECT_TRUE(desktop.AutosaveFileExists()) << "the job is kept to continue";
}

}  // namespace
}  // namespace lumark
