#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/BmpFiles.h"
#include "support/FakePlatform.h"

extern char** environ;

namespace lumark {
namespace {

namespace fs = std::filesystem;

struct StartRun {
  int status = -1;
  std::string errors;
};

// `lumark ARGS` of this build to its end (on Qt's offscreen platform, as every window test runs).
StartRun Lumark(const std::string& arguments, const fs::path& errors) {
  const std::string command = "timeout 60 " + std::string(LUMARK_EXECUTABLE) + " " + arguments + " 2>'" +
                              errors.string() + "' >/dev/null";
  const int raw = std::system(command.c_str());
  StartRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto bytes = testing::ReadFile(errors);
  run.errors.assign(bytes.begin(), bytes.end());
  return run;
}

// True once some process holds the folder's lock.
bool LockHeld(const fs::path& folder) {
  const int fd = ::open((folder / "lumark.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// A second start on a folder the program already works with ends at once and says why; with a folder
// of its own it would run. A folder others may write to is refused the same way.
TEST(StartFolder, ASecondProgramOnTheSameFolderEndsAndSaysWhy) {
  testing::FakePlatform scratch;  // a temporary folder
  const fs::path folder = scratch.ProgramFolder() / "data";
  ::setenv("LUMARK_SIM_DIR", (scratch.ProgramFolder() / "no-sims").c_str(), 1);

  const std::string first = std::string(LUMARK_EXECUTABLE);
  const std::string data = folder.string();
  char* argv[] = {const_cast<char*>(first.c_str()), const_cast<char*>("--data"),
                  const_cast<char*>(data.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!LockHeld(folder) && std::chrono::steady_clock::now() < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(LockHeld(folder));

  const StartRun second = Lumark("--data '" + data + "'", scratch.ProgramFolder() / "errors.txt");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.errors.find("Лумарк уже работает с папкой " + data), std::string::npos) << second.errors;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);

  const fs::path open = scratch.ProgramFolder() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  const StartRun refused = Lumark("--data '" + open.string() + "'", scratch.ProgramFolder() / "errors.txt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("могут писать другие пользователи"), std::string::npos) << refused.errors;
  EXPECT_FALSE(fs::exists(open / "conf.ini"));
  ::unsetenv("LUMARK_SIM_DIR");
}

}  // namespace
}  // namespace lumark
