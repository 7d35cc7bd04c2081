/*
 * Takes one engraving job from picture to finished strikes over real processes, then checks the
 * strikes against the picture's dots. SetUp must run first, since it creates the simulator and
 * stores the dots and the autosave name that later steps compare with. The operator program may
 * end and be started again on the same folder while the simulator keeps running, so one strike log
 * covers the whole job. Workpiece comes last, because it stops both processes.
 */
#include "psoak/Workshop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "support/BmpFiles.h"
#include "support/ChildProcess.h"
#include "support/DotMapFiles.h"

namespace lumark::psoak {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPatienceMs = 20000;      // for a process to answer an action
constexpr int kJobPatienceMs = 120000;  // for a job to run to its end

}  // namespace

// program_ takes work_, as the parameter is already moved from; this relies on work_ being
// declared before program_.
Workshop::Workshop(fs::path work, double speed)
    : work_(std::move(work)),
      speed_(speed),
      program_(LUMARK_SOAK_OPERATOR, work_, [](const std::string&) {}) {}

void Workshop::SetUp(const std::vector<uint8_t>& bmp, bool plotter) {
  fs::create_directories(work_);
  const fs::path picture = work_ / "picture.bmp";
  testing::WriteFile(picture, bmp);
  testing::ChildProcess tool({LUMARK_TOOL_PATH, "dotmap", picture.string(), (work_ / "map.pgm").string()});
  ASSERT_EQ(tool.WaitForExit(kPatienceMs), 0);
  dots_ = testing::DotsOfMapFile(work_ / "map.pgm");
  ASSERT_FALSE(dots_.empty());

  sim_ = std::make_unique<testing::SimProcess>(
      std::vector<std::string>{LUMARK_SIM_EXECUTABLE, "--dir", (work_ / "machines").string(), "--speed",
                               std::to_string(speed_), "--strike-log", (work_ / "strikes.txt").string()});
  ASSERT_TRUE(sim_->WaitUntilServing());
  ASSERT_TRUE(program_.Start());
  program_.Act("ok");  // the first start's note on the default settings
  program_.Act("load " + picture.string());
  const std::optional<std::string> loaded = program_.Expect("loaded ", kPatienceMs);
  ASSERT_TRUE(loaded.has_value());
  // The file name is the last word: "loaded 40 30 a.mem" gives "a.mem".
  memFile_ = loaded->substr(loaded->rfind(' ') + 1);
  program_.Act(plotter ? "order plotter" : "order printer");
  Select();
  program_.Act("pos0");
}

void Workshop::Select() {
  program_.Act("ok");
  program_.Act("select 0");
  const std::optional<std::string> selected = program_.Expect("selected ", kPatienceMs);
  ASSERT_TRUE(selected.has_value());
  // The machine rows follow the link code, so only the start is compared; "selected none" fails
  // here.
  ASSERT_EQ(selected->rfind("selected 0", 0), 0u) << *selected;
}

bool Workshop::WaitUntil(const std::function<bool(const Seen&)>& done, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    program_.ReadLine(50);
    // Tested before Ended, so a condition met by the program's last line still counts.
    if (done(program_.seen())) return true;
    if (program_.Ended()) return false;
  }
  return false;
}

bool Workshop::SearchFor(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  WaitUntil([&](const Seen&) { return Clock::now() >= until; }, ms + kPatienceMs);
  return program_.seen().recovering && !program_.Ended();
}

bool Workshop::WaitForItsEnd() {
  // The condition never holds, so only the program's end or the timeout stops the wait.
  WaitUntil([](const Seen&) { return false; }, kPatienceMs);
  return program_.Ended();
}

void Workshop::ResumeFromTheFile() {
  ASSERT_TRUE(program_.Start());
  Select();
  program_.Act("ok");  // "Координаты положения курсора взяты из станка"
  program_.Act("restore");
  const std::optional<std::string> restored = program_.Expect("restored ", kPatienceMs);
  ASSERT_TRUE(restored.has_value());
  // The reply lists every file on offer, so equality also demands that the autosave is the only
  // one.
  ASSERT_EQ(*restored, "restored " + memFile_);
  program_.Act("continue");
  ASSERT_TRUE(program_.Expect("returned", kJobPatienceMs).has_value());
  program_.ReadState();
}

bool Workshop::CalledDone() const {
  const Seen& seen = program_.seen();
  return seen.message.find("Гравировка выполнена") != std::string::npos && !seen.file && seen.job == 0;
}

testing::Tally Workshop::Workpiece() {
  program_.Stop();
  sim_->Say("quit");
  int exitStatus = -1;
  sim_->OutputUntilExit(&exitStatus);
  EXPECT_EQ(exitStatus, 0);
  return testing::TallyStrikes(testing::StrikesOfLog(work_ / "strikes.txt"), dots_);
}

}  // namespace lumark::psoak
