#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SimProcess.h"

namespace lumark::desktop {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;

// Generous: the tests hold on a machine whose every core is busy.
inline constexpr int kPatienceMs = 15000;

inline void Wait(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline bool Eventually(int ms, const std::function<bool()>& condition) {
  for (const auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until; Wait(100))
    if (condition()) return true;
  return condition();
}

// A program on the PATH, as the shell finds it.
inline std::string OnPath(const std::string& name) {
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

// Every tool the desktop tests drive the program with, each with the package that scripts/setup
// installs it from. Call it under ASSERT_NO_FATAL_FAILURE: a missing tool ends the test.
inline void NeedTools() {
  for (const auto& [tool, package] :
       {std::pair{"Xvfb", "xvfb"}, std::pair{"openbox", "openbox"}, std::pair{"xdotool", "xdotool"},
        std::pair{"xwininfo", "x11-utils"}, std::pair{"xprop", "x11-utils"},
        std::pair{"import", "imagemagick"}, std::pair{"compare", "imagemagick"}})
    ASSERT_FALSE(OnPath(tool).empty())
        << tool << " is missing: scripts/setup installs it (package " << package << ")";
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

  // The X server picks a free display itself and says which; `screen` is WIDTHxHEIGHTxDEPTH.
  bool StartDisplay(const std::string& screen = "800x640x24") {
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        OnPath("Xvfb"), "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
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

  // `environment` adds to the test's own (QT_SCALE_FACTOR=2, say).
  bool StartProgram(const std::vector<std::string>& environment = {}) {
    program_ = StartLumark({}, environment);
    return Eventually(kPatienceMs, [&] { return !Find("^Лумарк  ").empty(); });
  }
  // One more start of the program, as an operator starts it from the desktop.
  std::unique_ptr<ChildProcess> StartLumark(const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> command{LUMARK_EXECUTABLE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // A name given replaces the test's own (LANG, say).
    std::vector<std::string> env;
    for (const std::string& own : Environment()) {
      const std::string name = own.substr(0, own.find('=') + 1);
      if (std::none_of(environment.begin(), environment.end(),
                       [&name](const std::string& given) { return given.rfind(name, 0) == 0; }))
        env.push_back(own);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    return std::make_unique<ChildProcess>(command, env);
  }
  // Another X client on the display (a tool of the tests).
  std::unique_ptr<ChildProcess> StartClient(const std::vector<std::string>& command) const {
    return std::make_unique<ChildProcess>(command, Environment());
  }
  // The program's exit status once it has ended within the time.
  std::optional<int> ProgramExit(int ms) { return program_ ? program_->WaitForExit(ms) : std::nullopt; }
  // The first start's note on the default settings, closed as the operator closes it.
  bool CloseFirstStartNote() {
    if (!Eventually(kPatienceMs, [&] { return !Find("^Первый пуск$").empty(); })) return false;
    if (!Press(Find("^Первый пуск$"), "Return")) return false;
    return Eventually(kPatienceMs, [&] { return Find("^Первый пуск$").empty(); });
  }

  // What the program's windows say (ui/WindowTexts.h), as it last wrote it.
  std::string Texts() const {
    std::ifstream in(TextsFile());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Says(const std::string& text) const { return Texts().find(text) != std::string::npos; }
  // The status label below the column of controls, its line breaks as "\n".
  std::string Status() const {
    const std::string texts = Texts();
    const std::size_t at = texts.find("Изображение:");
    if (at == std::string::npos) return "";
    const std::size_t from = texts.rfind('\t', at) + 1, to = texts.find('\n', at);
    return texts.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }

  // "Открыть", the picture's path typed into the file dialog, and the dialog closed.
  bool OpenPicture(const fs::path& picture) { return OpenThroughTheDialog(136, 20, picture); }
  // "Открыть" clicked at (x, y) of the main window, the picture's path typed into the file dialog.
  bool OpenThroughTheDialog(int x, int y, const fs::path& picture) {
    if (!Click(x, y) || !Eventually(kPatienceMs, [&] { return !Find("^Открыть$").empty(); })) return false;
    if (!Xdotool({"windowactivate", "--sync", Find("^Открыть$")})) return false;
    Wait(300);
    if (!Xdotool({"key", "ctrl+a"}) || !Xdotool({"type", "--delay", "10", picture.string()})) return false;
    Wait(300);
    // The first Return may only close the name field's completion list.
    for (int press = 0; press < 3 && !Find("^Открыть$").empty(); ++press) {
      if (!Xdotool({"key", "Return"})) return false;
      Eventually(1500, [&] { return Find("^Открыть$").empty(); });
    }
    return Find("^Открыть$").empty();
  }
  // "Выбор станка >>>", the first machine's row, "Выбрать"; true once the machine is connected.
  bool SelectFirstMachine() {
    if (!Click(92, 172)) return false;
    Wait(1000);
    if (!Click(92, 32)) return false;
    Wait(500);
    if (!Click(92, 244)) return false;
    return Eventually(kPatienceMs, [&] { return MachineStatus().find(", connected") != std::string::npos; });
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
  // A key pressed on the keyboard with the window in front, as the operator presses it (so that the
  // window manager sees it too: Alt+F4). Not xdotool's key with a window, which sends the window
  // events of its own making that the window manager never sees.
  bool Press(const std::string& window, const std::string& key) {
    return !window.empty() && Xdotool({"windowactivate", "--sync", window}) && Xdotool({"key", key});
  }
  // A window's title, as the window manager shows it.
  std::string NameOf(const std::string& window) {
    std::string name = Xdotool({"getwindowname", window}).value_or("");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  // The main window, "" while there is none.
  std::string MainWindow() { return Find("^Лумарк  "); }
  // A click at a place of the main window, in pixels from its top left corner.
  bool Click(int x, int y) {
    const std::string window = MainWindow();
    return !window.empty() &&
           Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
  }

  // A window with the frame the window manager put around it, in the screen's pixels.
  struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool framed = false;  // the window manager has said how large its frame is
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  std::optional<Frame> FrameOf(const std::string& window) {
    const std::string info = Run({OnPath("xwininfo"), "-id", window});
    const auto number = [&info](const std::string& label) -> std::optional<int> {
      const std::size_t at = info.find(label);
      if (at == std::string::npos) return std::nullopt;
      return std::atoi(info.c_str() + at + label.size());
    };
    const auto x = number("Absolute upper-left X:"), y = number("Absolute upper-left Y:");
    const auto width = number("Width:"), height = number("Height:");
    if (!x || !y || !width || !height) return std::nullopt;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const std::string extents = Run({OnPath("xprop"), "-id", window, "_NET_FRAME_EXTENTS"});
    int l = 0, r = 0, t = 0, b = 0;
    const std::size_t equals = extents.find('=');
    const bool framed = equals != std::string::npos &&
                        std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &l, &r, &t, &b) == 4;
    return Frame{*x - l, *y - t, *width + l + r, *height + t + b, framed};
  }
  // The window's frame once it has stopped changing (the program fits it to the screen when the
  // window manager has told the frame's size).
  std::optional<Frame> SettledFrameOf(const std::string& window) {
    std::optional<Frame> last;
    bool settled = Eventually(kPatienceMs, [&] {
      const std::optional<Frame> now = FrameOf(window);
      const bool same = now && now->framed && now == last;
      last = now;
      if (!same) Wait(300);
      return same;
    });
    return settled ? last : std::nullopt;
  }
  // A place of a window, in pixels from its top left corner, as a place of the screen.
  struct Point {
    int x = 0, y = 0;
  };
  std::optional<Point> ScreenPointOf(const std::string& window, int x, int y) {
    const std::string info = Run({OnPath("xwininfo"), "-id", window});
    const auto corner = [&info](const std::string& label) -> std::optional<int> {
      const std::size_t at = info.find(label);
      if (at == std::string::npos) return std::nullopt;
      return std::atoi(info.c_str() + at + label.size());
    };
    const std::optional<int> left = corner("Absolute upper-left X:"), top = corner("Absolute upper-left Y:");
    if (!left || !top) return std::nullopt;
    return Point{*left + x, *top + y};
  }
  // A file dragged from another program, as a file manager drags it (move and copy allowed, the
  // proposal as lumark-xdnd-drag takes it), onto the main window at (x, y) of it and dropped there.
  struct DragReport {
    std::optional<int> exit;  // the tool's exit status; nothing when it did not end
    std::string said;         // its lines
  };
  DragReport DragOnto(const fs::path& file, int x, int y, const std::string& proposal = "move") {
    const std::optional<Point> at = ScreenPointOf(MainWindow(), x, y);
    if (!at) return {};
    ChildProcess drag(
        {LUMARK_XDND_DRAG, file.string(), std::to_string(at->x), std::to_string(at->y), proposal},
        Environment());
    // The tool waits up to 30 s for each of the target's three answers.
    constexpr int kToolPatienceMs = 100000;
    std::string said = drag.RestOfOutput(kToolPatienceMs);
    return {drag.WaitForExit(kPatienceMs), said};
  }
  // What xprop tells of the window's properties.
  std::string Properties(const std::string& window, const std::vector<std::string>& names) const {
    std::vector<std::string> command{OnPath("xprop"), "-id", window};
    command.insert(command.end(), names.begin(), names.end());
    return Run(command);
  }
  // The main window's picture, or a part of it, saved to a file.
  bool SaveWindow(const std::string& window, const fs::path& file, const std::string& crop = "") {
    std::vector<std::string> command{OnPath("import"), "-window", window};
    if (!crop.empty()) command.insert(command.end(), {"-crop", crop});
    command.push_back(file.string());
    ChildProcess import(command, Environment());
    return import.WaitForExit(kPatienceMs) == 0;
  }
  // How many pixels of two pictures of the same size differ (ImageMagick writes it on its errors).
  std::optional<long> PixelsApart(const fs::path& a, const fs::path& b) const {
    const std::string out =
        Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a.string(), b.string()});
    if (out.empty() || out.front() < '0' || out.front() > '9') return std::nullopt;
    return std::atol(out.c_str());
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
            "LUMARK_SIM_DIR=" + (work / "run" / "lumark-sim").string(),
            "LUMARK_WINDOW_TEXTS=" + TextsFile().string()};
  }
  fs::path TextsFile() const { return work / "texts.txt"; }
  std::string Tree() { return Run({OnPath("xwininfo"), "-root", "-tree"}); }
  // A tool's output, whatever its status.
  std::string Run(const std::vector<std::string>& command) const {
    ChildProcess tool(command, Environment());
    std::string out = tool.RestOfOutput(kPatienceMs);
    tool.WaitForExit(kPatienceMs);
    return out;
  }

  std::string display_;
  std::unique_ptr<ChildProcess> server_, windowManager_, sim_, program_;
};

}  // namespace lumark::desktop
