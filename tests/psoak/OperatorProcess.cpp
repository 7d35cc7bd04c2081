/*
 * Runs the operator's program as a child process and rebuilds the window's state from the lines it
 * prints. ReadLine alone updates that state after Start has reset it, and counts lost links by
 * comparing each state line with the one before. Expect and ReadState read through it, so state
 * lines that pass while they wait still count.
 */
#include "psoak/OperatorProcess.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace lumark::psoak {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::optional<Seen> ParseState(const std::string& line) {
  Seen seen;
  int recovering = 0, file = 0, busy = 0, paused = 0;
  double done = 0, total = 0;
  // The first bar ends the numbers, so the message may hold bars itself. "state 0 1 0 12.7 340 1 0
  // 0 1 0|text" gives job 1, done 12 (the fraction is cut off), file and busy true.
  const std::size_t bar = line.find('|');
  if (bar == std::string::npos ||
      std::sscanf(line.c_str(), "state %d %d %d %lf %lf %d %d %d %d %d", &seen.link, &seen.job, &recovering,
                  &done, &total, &file, &seen.reconnections, &seen.resyncs, &busy, &paused) != 10)
    return std::nullopt;
  seen.recovering = recovering != 0;
  seen.busy = busy != 0;
  seen.paused = paused != 0;
  seen.file = file != 0;
  seen.done = static_cast<int>(done);
  seen.total = static_cast<int>(total);
  seen.message = line.substr(bar + 1);
  return seen;
}

OperatorProcess::OperatorProcess(std::string program, fs::path work,
                                 std::function<void(const std::string&)> note)
    : program_(std::move(program)), work_(std::move(work)), note_(std::move(note)) {}

bool OperatorProcess::Start() {
  // Temporary and runtime folders of the work's own, so that what the program leaves there is seen
  // and goes with the work.
  std::error_code ignored;
  fs::create_directories(work_ / "tmp", ignored);
  fs::create_directories(work_ / "runtime", ignored);
  // The XDG rules want the runtime folder open to its owner alone, mode 0700.
  fs::permissions(work_ / "runtime", fs::perms::owner_all, ignored);
  process_ = std::make_unique<testing::ChildProcess>(
      std::vector<std::string>{program_, (work_ / "data" / "lumark").string()},
      std::vector<std::string>{"LUMARK_SIM_DIR=" + (work_ / "machines").string(), "QT_QPA_PLATFORM=offscreen",
                               "XDG_DATA_HOME=" + (work_ / "data").string(),
                               "TMPDIR=" + (work_ / "tmp").string(),
                               "XDG_RUNTIME_DIR=" + (work_ / "runtime").string()});
  // A new process counts from 0 again, so it must not be compared with the old one's state;
  // linksLost_ stays and adds up over restarts.
  seen_ = Seen{};
  return Expect("ready", 15000).has_value();
}

void OperatorProcess::Act(const std::string& action) {
  note_("> " + action);
  if (process_ && !process_->Say(action)) note_("the program does not take the action");
}

std::optional<std::string> OperatorProcess::ReadLine(int timeoutMs) {
  if (!process_) return std::nullopt;
  std::optional<std::string> line = process_->NextLine(timeoutMs);
  if (!line) return line;
  if (const std::optional<Seen> seen = ParseState(*line)) {
    if (seen->message != seen_.message && !seen->message.empty()) note_("message: " + seen->message);
    if (seen->recovering != seen_.recovering) note_(seen->recovering ? "link search" : "link search over");
    // The count starts again at 0 when the machine is opened.
    if (seen->reconnections > seen_.reconnections) linksLost_ += seen->reconnections - seen_.reconnections;
    // Only a change of message counts, so an error repeated in later state lines adds one loss.
    // seen_ must be replaced after these comparisons.
    if (seen->message != seen_.message && seen->message.find("Ошибка") != std::string::npos) ++linksLost_;
    seen_ = *seen;
  } else {
    note_("< " + *line);
  }
  return line;
}

std::optional<std::string> OperatorProcess::Expect(const std::string& head, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    // Short reads let an ended program be noticed before the time is up. Lines that do not match
    // are used up.
    const std::optional<std::string> line = ReadLine(50);
    if (line && line->rfind(head, 0) == 0) return line;
    if (Ended()) break;
  }
  return std::nullopt;
}

void OperatorProcess::ReadState() {
  // Other lines use up tries too; with no state line in 40 reads, seen_ simply stays as it was.
  for (int i = 0; i < 40; ++i) {
    const std::optional<std::string> line = ReadLine(100);
    if (line && ParseState(*line)) return;
  }
}

}  // namespace lumark::psoak
