#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/ChildProcess.h"

namespace lumark::psoak {

// The window as the operator last saw it.
struct Seen {
  int link = 100;
  int job = 0;
  bool recovering = false;
  int done = 0;
  int total = 0;
  bool file = false;      // the job's autosave file exists
  int reconnections = 0;  // the program's count of link recoveries since it opened the machine
  int resyncs = 0;        // the machine's requests to resynchronise since it was opened
  bool busy = false;      // "Отмена" is enabled: a job, a walk or a test runs
  bool paused = false;    // "Пауза" is down
  std::string message;
};

// One state line of the operator's program
// ("state LINK JOB RECOVERING DONE TOTAL FILE RECONNECTIONS RESYNCS BUSY PAUSED|MESSAGE").
std::optional<Seen> ParseState(const std::string& line);

// lumark-soak-operator as a process: the operator's actions go in on its standard input, the window
// as it stands comes out on its standard output. Every wait is bounded; `note` hears what happened.
class OperatorProcess {
 public:
  OperatorProcess(std::string program, std::filesystem::path work,
                  std::function<void(const std::string&)> note);

  // Starts the program on the work folder's data and machines; false when it does not come up.
  bool Start();
  void Stop() { process_.reset(); }
  // The program ended (or was never started).
  bool Ended() { return !process_ || process_->WaitForExit(0).has_value(); }
  // Its exit status once it has ended (-1 for a signal); nothing while it runs.
  std::optional<int> ExitStatus() { return process_ ? process_->WaitForExit(0) : std::nullopt; }
  // A signal to the program, as a logout, a shutdown or Ctrl+C sends it.
  void Signal(int number) {
    if (process_) process_->Signal(number);
  }

  void Act(const std::string& action);
  // The next line of the program within the time, the window seen brought up to date.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Reads the program's lines until one that starts with `head`.
  std::optional<std::string> Expect(const std::string& head, int timeoutMs);
  // Reads up to the next state line.
  void ReadState();

  const Seen& seen() const { return seen_; }
  // Links lost since the first start: each recovery the program began, and each job it ended on an
  // error from the machine.
  int LinksLost() const { return linksLost_; }

 private:
  std::string program_;
  std::filesystem::path work_;
  std::function<void(const std::string&)> note_;
  std::unique_ptr<testing::ChildProcess> process_;
  Seen seen_;
  int linksLost_ = 0;
};

}  // namespace lumark::psoak
