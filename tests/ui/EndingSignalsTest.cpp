#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/BmpFiles.h"
#include "support/ChildProcess.h"
#include "support/FakePlatform.h"
#include "tools/StopOnSignals.h"
#include "ui/CloseOnSignals.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

constexpr int kPatienceMs = 30000;

const char* NameOf(int number) {
  return number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : "SIGHUP";
}

// A window that counts its close requests; `during` runs inside the first, as the program's close
// yields while it lets go of the machine.
class CountedWindow : public QWidget {
 public:
  int closes = 0;
  std::function<void()> during;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closes;
    if (closes == 1 && during) during();
    event->accept();
  }
};

// Events handled until `done` holds, within the time.
bool HandleEventsUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(CloseOnSignals, EachEndingSignalIsTheWindowsCloseRequest) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(NameOf(number));
    CountedWindow window;
    window.show();
    const CloseOnSignals closing(window);
    std::raise(number);
    EXPECT_EQ(window.closes, 0);  // not in the handler: at the next turn of the event loop
    EXPECT_TRUE(HandleEventsUntil([&] { return window.closes == 1; }));
    EXPECT_FALSE(window.isVisible());
  }
}

// A second signal during the close does not start another inside it (the program's close ends the
// program); a close that has ended leaves the signals handled.
TEST(CloseOnSignals, ASignalDuringTheCloseStartsNoOtherInsideIt) {
  CountedWindow window;
  window.show();
  const CloseOnSignals closing(window);
  int closesSeenInside = -1;
  window.during = [&] {
    std::raise(SIGTERM);
    HandleEventsUntil([] { return false; }, 300);
    closesSeenInside = window.closes;
  };
  std::raise(SIGINT);
  ASSERT_TRUE(HandleEventsUntil([&] { return closesSeenInside >= 0; }));
  EXPECT_EQ(closesSeenInside, 1);

  HandleEventsUntil([] { return false; }, 100);
  const int before = window.closes;
  window.show();
  std::raise(SIGHUP);
  EXPECT_TRUE(HandleEventsUntil([&] { return window.closes == before + 1; }));
}

// What a process of this build left in a folder.
std::vector<std::string> Contents(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    found.push_back(it->path().string());
  return found;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!done() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// The built program, idle with no machine: each signal ends it as closing the window does, with its
// window's place written (only the close writes it) and nothing left in its temporary folder.
TEST(EndingSignals, EndTheProgramAsClosingItsWindowDoes) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(NameOf(number));
    testing::FakePlatform scratch;  // a temporary folder
    const fs::path root = scratch.ProgramFolder();
    const fs::path data = root / "data";
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    testing::ChildProcess lumark(
        {LUMARK_EXECUTABLE, "--data", data.string()},
        {"TMPDIR=" + (root / "tmp").string(), "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
         "LUMARK_SIM_DIR=" + (root / "no-sims").string()});
    // Settings are written at the first start.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(data / "conf.ini"); }));
    EXPECT_FALSE(fs::exists(data / "window.ini"));
    lumark.Signal(number);
    EXPECT_EQ(lumark.WaitForExit(kPatienceMs), 0);
    EXPECT_TRUE(fs::exists(data / "window.ini"));
    EXPECT_EQ(Contents(root / "tmp"), std::vector<std::string>{});
  }
}

// lumark-tool estimate, stopped in the middle of a dry run: nothing is left in the temporary folder,
// and the exit status tells the signal.
TEST(EndingSignals, StopTheToolsEstimateWithItsFoldersRemoved) {
  testing::FakePlatform scratch;
  const fs::path root = scratch.ProgramFolder();
  const fs::path picture = root / "large.bmp";
  // Large enough that its dry runs take a while.
  testing::WriteFile(picture, testing::Bmp24(1500, 1000, [](int32_t x, int32_t y) {
                       const auto grey = static_cast<uint8_t>(40 + (x * 5 + y * 3) % 200);
                       return testing::Bgr{grey, grey, grey};
                     }));
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(NameOf(number));
    const fs::path tmp = root / (std::string("tmp-") + NameOf(number));
    fs::create_directories(tmp);
    testing::ChildProcess tool({LUMARK_TOOL_PATH, "estimate", picture.string(), "--json"},
                               {"TMPDIR=" + tmp.string()});
    // The tool's folder holds the folder of the dry run under way.
    const auto dryRunUnderWay = [&] {
      for (const std::string& path : Contents(tmp))
        if (fs::path(path).parent_path() != tmp &&
            fs::path(path).filename().string().starts_with("lumark-dry-run-"))
          return true;
      return false;
    };
    ASSERT_TRUE(WaitFor(dryRunUnderWay));
    tool.Signal(number);
    EXPECT_EQ(tool.WaitForExit(kPatienceMs), tool::StopOnSignals::kExitStatusBase + number);
    EXPECT_EQ(Contents(tmp), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace lumark
