#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/UniqueFd.h"

extern char** environ;

namespace lumark::testing {

// A program of this build as a child process, with its standard input, output and error on pipes.
// Every wait on it is bounded; the process is killed when the object goes.
class ChildProcess {
 public:
  // `environment` adds NAME=VALUE entries to this process's environment (a NAME given replaces it).
  explicit ChildProcess(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {}) {
    Pipe in, out, err;
    if (!in.Open() || !out.Open() || !err.Open()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.readEnd.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.writeEnd.get(), STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = Merged(environment);
    std::vector<char*> envp;
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child gets the default signal handling whatever this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    input_ = std::move(in.writeEnd);
    output_ = std::move(out.readEnd);
    errors_ = std::move(err.readEnd);
  }
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // False when the process no longer reads its input.
  bool Say(const std::string& line) {
    const std::string text = line + "\n";
    return input_ && write(input_.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void CloseInput() { input_.Reset(); }

  // The next line on standard output, or nothing when none comes within the time or the output ends.
  std::optional<std::string> NextLine(int timeoutMs) { return NextLineOf(output_, output_text_, timeoutMs); }
  std::optional<std::string> NextErrorLine(int timeoutMs) {
    return NextLineOf(errors_, errors_text_, timeoutMs);
  }
  // Everything left on standard output until it ends (or the time runs out).
  std::string RestOfOutput(int timeoutMs) {
    std::string text = std::exchange(output_text_, "");
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadSome(output_, &text, LeftMs(until))) {
    }
    return text;
  }

  // The exit status once the process has ended within the time; -1 for a signal, nothing when it
  // still runs.
  std::optional<int> WaitForExit(int timeoutMs) {
    if (pid_ <= 0) return exitStatus_;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
      }
      if (done < 0 || LeftMs(until) == 0) return std::nullopt;
      usleep(5000);
    }
  }
  // Sends the signal to the process while it runs.
  void Signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Pipe {
    bool Open() {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) return false;
      readEnd = UniqueFd(ends[0]);
      writeEnd = UniqueFd(ends[1]);
      return true;
    }
    UniqueFd readEnd, writeEnd;
  };

  static std::vector<std::string> Merged(const std::vector<std::string>& added) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const std::string& a : added)
        replaced = replaced || a.rfind(name, 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
  }

  static int LeftMs(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

  static std::optional<std::string> NextLineOf(const UniqueFd& fd, std::string& text, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t eol;
    while ((eol = text.find('\n')) == std::string::npos)
      if (!ReadSome(fd, &text, LeftMs(until))) return std::nullopt;
    std::string line = text.substr(0, eol);
    text.erase(0, eol + 1);
    return line;
  }

  static bool ReadSome(const UniqueFd& fd, std::string* text, int timeoutMs) {
    if (!fd) return false;
    pollfd p{fd.get(), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n <= 0) return false;
    text->append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  UniqueFd input_, output_, errors_;
  std::string output_text_, errors_text_;
};

}  // namespace lumark::testing
