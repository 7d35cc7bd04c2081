#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link/UniqueFd.h"

extern char** environ;

namespace lumark::testing {

// Generous: the test waits on a real process, whose speed it must not depend on.
inline constexpr int kSimPatienceMs = 20'000;

// lumark-sim of this build as a child process, with its standard input, output and error on pipes.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = UniqueFd(in[1]);
    output_ = UniqueFd(out[0]);
    errors_ = UniqueFd(err[0]);
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }
  // Reads standard error until the line saying where the machines are.
  bool WaitUntilServing() {
    std::string text;
    while (text.find(" in ") == std::string::npos)
      if (!ReadSome(errors_, &text)) return false;
    return true;
  }
  // The next line on standard output; "" when none comes.
  std::string NextOutputLine() {
    std::size_t eol;
    while ((eol = output_text_.find('\n')) == std::string::npos)
      if (!ReadSome(output_, &output_text_)) return "";
    std::string line = output_text_.substr(0, eol);
    output_text_.erase(0, eol + 1);
    return line;
  }
  void Say(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(input_.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() { input_.Reset(); }
  // Everything on standard output up to the end, and the exit status.
  std::string OutputUntilExit(int* exitStatus) {
    std::string text = std::move(output_text_);
    while (ReadSome(output_, &text)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
  }

 private:
  static bool ReadSome(const UniqueFd& fd, std::string* text) {
    pollfd p{fd.get(), POLLIN, 0};
    if (poll(&p, 1, kSimPatienceMs) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n <= 0) return false;
    text->append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  UniqueFd input_, output_, errors_;
  std::string output_text_;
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
