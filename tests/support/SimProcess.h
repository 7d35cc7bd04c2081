#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace lumark::testing {

// Generous: the test waits on a real process, whose speed it must not depend on.
inline constexpr int kSimPatienceMs = 20'000;

// lumark-sim of this build as a child process.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) : process_(args) {}

  bool Started() const { return process_.Started(); }
  // Reads standard error until the line saying where the machines are served; false when the
  // simulator ends or complains first.
  bool WaitUntilServing() {
    while (const auto line = process_.NextErrorLine(kSimPatienceMs))
      if (IsServingLine(*line)) return true;
    return false;
  }
  // The next line on standard output; "" when none comes.
  std::string NextOutputLine() { return process_.NextLine(kSimPatienceMs).value_or(""); }
  void Say(const std::string& line) { ASSERT_TRUE(process_.Say(line)); }
  void CloseInput() { process_.CloseInput(); }
  // Everything on standard output up to the end, and the exit status.
  std::string OutputUntilExit(int* exitStatus) {
    std::string text = process_.RestOfOutput(kSimPatienceMs);
    *exitStatus = process_.WaitForExit(kSimPatienceMs).value_or(-1);
    return text;
  }

  // "lumark-sim: 1 machine in DIR", "lumark-sim: 3 machines in DIR".
  static bool IsServingLine(const std::string& line) {
    const std::string head = "lumark-sim: ";
    if (line.rfind(head, 0) != 0) return false;
    std::size_t at = head.size();
    const std::size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
      ++at;
    if (at == digits) return false;
    const std::string rest = line.substr(at);
    return rest.rfind(" machine in ", 0) == 0 || rest.rfind(" machines in ", 0) == 0;
  }

 private:
  ChildProcess process_;
};

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumark-sim-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

}  // namespace lumark::testing
