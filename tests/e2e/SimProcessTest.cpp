#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/SimDriver.h"
#include "link/UniqueFd.h"
#include "support/MachineWire.h"

extern char** environ;

namespace lumark {
namespace {

namespace fs = std::filesystem;
namespace wire = testing::wire;
using Bytes = std::vector<uint8_t>;

// Generous: the test waits on a real process, whose speed it must not depend on.
constexpr int kPatienceMs = 20'000;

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
    if (poll(&p, 1, kPatienceMs) <= 0) return false;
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
    std::string pattern = (fs::temp_directory_path() / "lumark-sim-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

TEST(SimProcess, ServesAMachineOnItsSocketAndReportsAtQuit) {
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const fs::path sockets = temp.path / "machines";
  SimProcess sim({LUMARK_SIM_EXECUTABLE, "--dir", sockets.string(), "--speed", "1000", "--strike-log",
                  (temp.path / "strikes.txt").string(), "--workpiece", (temp.path / "work.png").string()});
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.WaitUntilServing());

  SimDriver driver(sockets);
  EXPECT_EQ(driver.DeviceCount(), 1);
  FtHandle h = 0, second = 0;
  EXPECT_EQ(driver.FT_Open(1, &second), kFtDeviceNotFound);
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_EQ(driver.FT_Open(0, &second), kFtBusy);
  ASSERT_EQ(driver.FT_SetTimeouts(h, kPatienceMs, kPatienceMs), kFtOk);

  const auto exchange = [&](const Bytes& request, std::size_t replyBytes) {
    uint32_t moved = 0;
    EXPECT_EQ(driver.FT_Write(h, request, &moved), kFtOk);
    EXPECT_EQ(moved, request.size());
    Bytes reply(replyBytes);
    uint32_t got = 0;
    EXPECT_EQ(driver.FT_Read(h, reply, &got), kFtOk);
    reply.resize(got);
    return reply;
  };
  EXPECT_EQ(exchange(wire::StatusRequest(), 11), (Bytes{100, 35, 6, 28, 55, 0, 0, 0, 0, 0, 255}));
  EXPECT_EQ(exchange(wire::Bytes({wire::MoveXY(300, 200), wire::Strike()}), 6),
            (Bytes{101, 44, 1, 200, 0, 250}));

  // Closed, the machine takes the next connection.
  EXPECT_EQ(driver.FT_Close(h), kFtOk);
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  sim.Say("quit");
  int exitStatus = -1;
  const std::string report = sim.OutputUntilExit(&exitStatus);
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(report.rfind("{\"index\":0,\"strikes\":1,\"double_strikes\":0,\"moves\":1,\"bytes_in\":14,"
                         "\"check_errors\":0,\"busy_ms\":",
                         0),
            0u)
      << report;
  EXPECT_NE(report.find("\"starved_ms\":"), std::string::npos);
  EXPECT_EQ(report.back(), '\n');

  std::ifstream log(temp.path / "strikes.txt");
  std::string x, y, t;
  log >> x >> y >> t;
  EXPECT_EQ(x + " " + y, "300 200");
  std::ifstream picture(temp.path / "work.png", std::ios::binary);
  const std::string head(std::istreambuf_iterator<char>(picture), {});
  EXPECT_EQ(head.substr(1, 3), "PNG");
  EXPECT_FALSE(fs::exists(sockets / "00.sock"));
}

// The line commands, as a test of the link's recovery would use them: each is done once the
// status line that follows it has come.
TEST(SimProcess, LineCommandsUnplugPlugElsewhereAndPowerCycle) {
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const fs::path sockets = temp.path / "machines";
  SimProcess sim({LUMARK_SIM_EXECUTABLE, "--dir", sockets.string(), "--speed", "1000", "--firmware", "54"});
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.WaitUntilServing());
  SimDriver driver(sockets);
  const auto open = [&] {
    FtHandle h = 0;
    EXPECT_EQ(driver.FT_Open(0, &h), kFtOk);
    EXPECT_EQ(driver.FT_SetTimeouts(h, kPatienceMs, kPatienceMs), kFtOk);
    return h;
  };
  const auto identity = [&](FtHandle h) {
    uint32_t n = 0;
    const Bytes request = wire::StatusRequest();
    EXPECT_EQ(driver.FT_Write(h, request, &n), kFtOk);
    Bytes reply(11);
    EXPECT_EQ(driver.FT_Read(h, reply, &n), kFtOk);
    reply.resize(n);
    return reply;
  };

  FtHandle h = open();
  uint32_t n = 0;
  const Bytes setup = wire::Bytes({wire::SetX(300), wire::Number(3)});
  ASSERT_EQ(driver.FT_Write(h, setup, &n), kFtOk);
  EXPECT_EQ(identity(h), (Bytes{100, 35, 6, 28, 54, 44, 1, 0, 0, 0, 3}));

  sim.Say("unplug 0");
  Bytes buffer(1);
  EXPECT_EQ(driver.FT_Read(h, buffer, &n), kFtIoError);  // as soon as the connection closes
  EXPECT_EQ(driver.FT_Write(h, setup, &n), kFtIoError);
  sim.Say("status");
  EXPECT_EQ(sim.NextOutputLine().rfind("machine 0: unplugged", 0), 0u);
  EXPECT_EQ(driver.DeviceCount(), 0);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  sim.Say("plug 0 2");
  sim.Say("status");
  EXPECT_EQ(sim.NextOutputLine().rfind("machine 0: place 2", 0), 0u);
  EXPECT_TRUE(fs::exists(sockets / "02.sock"));
  h = open();
  EXPECT_EQ(identity(h), (Bytes{100, 35, 6, 28, 54, 44, 1, 0, 0, 0, 3}));

  sim.Say("power 0");
  sim.Say("status");
  sim.NextOutputLine();
  EXPECT_EQ(identity(h), (Bytes{100, 35, 6, 28, 54, 0, 0, 0, 0, 0, 255}));
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  // The end of its input ends it as "quit" does.
  sim.CloseInput();
  int exitStatus = -1;
  EXPECT_EQ(sim.OutputUntilExit(&exitStatus).rfind("{\"index\":0,", 0), 0u);
  EXPECT_EQ(exitStatus, 0);
}

}  // namespace
}  // namespace lumark
