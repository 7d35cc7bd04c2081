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

#include "support/BmpFiles.h"
#include "support/ChildProcess.h"
#include "support/DotMapFiles.h"
#include "support/EngravingHarness.h"
#include "support/SimProcess.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;

constexpr int kPatienceMs = 15000;

void Wait(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Eventually(int ms, const std::function<bool()>& condition) {
  for (const auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until; Wait(100))
    if (condition()) return true;
  return condition();
}

// A program on the PATH, as the shell finds it.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t from = 0; from <= dirs.size();) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(from, to - from)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = to + 1;
  }
  return "";
}

// A virtual X display with a window manager, lumark-sim and the built program on it, each in this
// test's own folders; everything ends with the object.
class Desktop {
 public:
  Desktop() {
    std::string pattern = (fs::temp_directory_path() / "lumark-desktop-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    work = pattern;
    fs::create_directories(work / "run");
    fs::permissions(work / "run", fs::perms::owner_all);
  }
  ~Desktop() {
    // What the screen showed when the test failed: now, or at the end of the job.
    if (::testing::Test::HasFailure()) {
      const fs::path shot = fs::temp_directory_path() / "lumark-desktop-failure.png";
      std::error_code ignored;
      if (program_ ? SaveScreen(shot)
                   : fs::copy_file(work / "screen.png", shot, fs::copy_options::overwrite_existing, ignored))
        std::cerr << "the screen at the failure: " << shot << "\n";
    }
    program_.reset();
    sim_.reset();
    windowManager_.reset();
    server_.reset();
    std::error_code ignored;
    if (!work.empty()) fs::remove_all(work, ignored);
  }

  // The X server picks a free display itself and says which.
  bool StartDisplay() {
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        OnPath("Xvfb"), "-displayfd", "1", "-screen", "0", "800x640x24", "-nolisten", "tcp"});
    const std::optional<std::string> number = server_->NextLine(kPatienceMs);
    if (!number || number->empty()) return false;
    display_ = ":" + *number;
    windowManager_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{OnPath("openbox")}, Environment());
    return Eventually(kPatienceMs, [&] { return Tree().find("\"Openbox\"") != std::string::npos; });
  }

  bool StartMachine(double speed) {
    sim_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{LUMARK_SIM_EXECUTABLE, "--speed", std::to_string(speed), "--strike-log",
                                 (work / "strikes.txt").string()},
        Environment());
    while (const auto line = sim_->NextErrorLine(kPatienceMs))
      if (testing::SimProcess::IsServingLine(*line)) return true;
    return false;
  }

  bool StartProgram() {
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{LUMARK_EXECUTABLE}, Environment());
    return Eventually(kPatienceMs, [&] { return !Find("^Лумарк").empty(); });
  }

  // xdotool with its arguments; its output, or nothing when it failed.
  std::optional<std::string> Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command{OnPath("xdotool")};
    command.insert(command.end(), args.begin(), args.end());
    ChildProcess xdotool(command, Environment());
    std::string out = xdotool.RestOfOutput(kPatienceMs);
    if (xdotool.WaitForExit(kPatienceMs) != 0) return std::nullopt;
    return out;
  }
  // The first visible window whose name matches, or "".
  std::string Find(const std::string& name) {
    const std::string found = Xdotool({"search", "--onlyvisible", "--name", name}).value_or("");
    return found.substr(0, found.find('\n'));
  }
  // A click at a place of the main window, in pixels from its top left corner.
  bool Click(int x, int y) {
    const std::string window = Find("^Лумарк");
    return !window.empty() &&
           Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
  }

  bool Tell(const std::string& command) { return sim_->Say(command); }
  // The machine's status line.
  std::string MachineStatus() {
    if (!sim_->Say("status")) return "";
    return sim_->NextLine(kPatienceMs).value_or("");
  }
  int64_t Strikes() {
    const std::string status = MachineStatus();
    const std::size_t at = status.find(", strikes ");
    return at == std::string::npos ? -1 : std::stoll(status.substr(at + 10));
  }
  // The machine's report and strike log once it has ended.
  bool StopMachine() {
    sim_->Say("quit");
    sim_->RestOfOutput(kPatienceMs);
    return sim_->WaitForExit(kPatienceMs) == 0;
  }
  // The screen is kept for a failure found later.
  void StopProgram() {
    SaveScreen(work / "screen.png");
    program_.reset();
  }
  bool SaveScreen(const fs::path& file) {
    if (!server_ || OnPath("import").empty()) return false;
    ChildProcess import({OnPath("import"), "-window", "root", file.string()}, Environment());
    return import.WaitForExit(kPatienceMs) == 0;
  }

  fs::path DataFolder() const { return work / "data" / "lumark"; }
  bool AutosaveFileExists() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(DataFolder(), ignored))
      if (entry.path().extension() == ".mem") return true;
    return false;
  }

  fs::path work;

 private:
  std::vector<std::string> Environment() const {
    // The window titles are UTF-8: xdotool matches them only in a UTF-8 locale, whatever the caller's.
    return {"DISPLAY=" + display_,
            "QT_QPA_PLATFORM=xcb",
            "LANG=C.UTF-8",
            "LC_ALL=C.UTF-8",
            "HOME=" + (work / "home").string(),
            "XDG_DATA_HOME=" + (work / "data").string(),
            "XDG_CONFIG_HOME=" + (work / "config").string(),
            "XDG_RUNTIME_DIR=" + (work / "run").string(),
            "LUMARK_SIM_DIR=" + (work / "run" / "lumark-sim").string()};
  }
  std::string Tree() {
    ChildProcess tree({OnPath("xwininfo"), "-root", "-tree"}, Environment());
    std::string out = tree.RestOfOutput(kPatienceMs);
    tree.WaitForExit(kPatienceMs);
    return out;
  }

  std::string display_;
  std::unique_ptr<ChildProcess> server_, windowManager_, sim_, program_;
};

// Places of the window's controls, in pixels (the control table's twips divided by 15).
struct Place {
  int x, y;
};
constexpr Place kOpen{136, 20};
constexpr Place kMachinePanel{92, 172};
constexpr Place kFirstMachine{92, 32};
constexpr Place kSelect{92, 244};
constexpr Place kStartPointTopLeft{136, 112};
constexpr Place kStart{136, 308};

// The built program on a real X server, driven as an operator drives it: a picture opened through the
// file dialog, the virtual machine selected, the start point set, "Старт"; the machine's cable pulled
// and plugged back twice during the job, the second time into another port. The workpiece shows every
// dot of the map once, plus at most one dot again for each lost link, and nothing else; the job ends
// complete (its autosave file deleted, the machine's drives off).
TEST(Desktop, AJobOpenedThroughTheDialogSurvivesTwoReplugs) {
  // Each tool with the package that scripts/setup installs it from.
  for (const auto& [tool, package] : {std::pair{"Xvfb", "xvfb"}, std::pair{"openbox", "openbox"},
                                      std::pair{"xdotool", "xdotool"}, std::pair{"xwininfo", "x11-utils"}})
    ASSERT_FALSE(OnPath(tool).empty())
        << tool << " is missing: scripts/setup installs it (package " << package << ")";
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
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return !desktop.Find("^Первый пуск$").empty(); }));
  ASSERT_TRUE(
      desktop.Xdotool({"search", "--name", "^Первый пуск$", "windowactivate", "--sync", "key", "Return"}));
  ASSERT_TRUE(Eventually(kPatienceMs, [&] { return desktop.Find("^Первый пуск$").empty(); }));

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
