/*
 * Runs the simulator as a separate process and checks it from outside, over two channels.
 * SimDriver opens the machines through the sockets directory and exchanges raw command and reply
 * bytes with them, while SimProcess sends text commands and reads back what the process prints.
 * Each test waits until the simulator is serving before it creates the driver, and reads the
 * closing report only after everything else the process printed has been consumed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/SimDriver.h"
#include "support/MachineWire.h"
#include "support/SimProcess.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
namespace wire = testing::wire;
using Bytes = std::vector<uint8_t>;

constexpr int kPatienceMs = testing::kSimPatienceMs;
using testing::SimProcess;
using testing::TempDir;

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
  // With one machine present only index 0 exists. Opening index 0 a second time is refused as busy
  // while the first handle is held.
  EXPECT_EQ(driver.FT_Open(1, &second), kFtDeviceNotFound);
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_EQ(driver.FT_Open(0, &second), kFtBusy);
  ASSERT_EQ(driver.FT_SetTimeouts(h, kPatienceMs, kPatienceMs), kFtOk);

  // Writes one request and reads up to replyBytes of answer. The reply is cut to the bytes that
  // really came, so a short answer fails the caller's comparison instead of being padded with
  // zeros.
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
  // Coordinates travel low byte first: 300 comes back as 44, 1 (44 + 1 * 256) and 200 as 200, 0.
  EXPECT_EQ(exchange(wire::Bytes({wire::MoveXY(300, 200), wire::Strike()}), 6),
            (Bytes{101, 44, 1, 200, 0, 250}));

  // Closed, the machine takes the next connection.
  EXPECT_EQ(driver.FT_Close(h), kFtOk);
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  sim.Say("quit");
  int exitStatus = -1;
  // Waiting for the exit comes before the files are opened below, so they are read as the finished
  // process left them.
  const std::string report = sim.OutputUntilExit(&exitStatus);
  EXPECT_EQ(exitStatus, 0);
  // A search limited to position 0 is a test for a prefix. It stops before the value of busy_ms,
  // which is not fixed; the 14 bytes are those of both exchanges together.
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
  // A PNG file begins with one non-text byte, then these three letters.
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
  // Leaves a state that differs from the start, 300 in bytes 5 and 6 and 3 in the last byte, so
  // the checks below can tell a kept state from a reset one.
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
  // The handle outlives its connection and still has to be closed.
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  sim.Say("plug 0 2");
  sim.Say("status");
  EXPECT_EQ(sim.NextOutputLine().rfind("machine 0: place 2", 0), 0u);
  EXPECT_TRUE(fs::exists(sockets / "02.sock"));
  // The machine now sits at place 2 but is still opened as device 0: the index counts the machines
  // present, not their places.
  h = open();
  // Unplugging cuts only the link, so the position and the number set before are still there.
  EXPECT_EQ(identity(h), (Bytes{100, 35, 6, 28, 54, 44, 1, 0, 0, 0, 3}));

  sim.Say("power 0");
  sim.Say("status");
  // Read only to wait until the power cycle is done; its text does not matter.
  sim.NextOutputLine();
  // The handle opened before the power cycle still works, but the state is back at its starting
  // values.
  EXPECT_EQ(identity(h), (Bytes{100, 35, 6, 28, 54, 0, 0, 0, 0, 0, 255}));

  // The next command arrives garbled: the machine asks to resynchronise.
  sim.Say("garble 0");
  sim.Say("status");
  sim.NextOutputLine();
  const Bytes request = wire::StatusRequest();
  EXPECT_EQ(driver.FT_Write(h, request, &n), kFtOk);
  // One byte is asked for, since the answer here is a lone 6 and not the 11-byte status.
  EXPECT_EQ(driver.FT_Read(h, buffer, &n), kFtOk);
  EXPECT_EQ(buffer, Bytes{6});
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  // The end of its input ends it as "quit" does.
  sim.CloseInput();
  int exitStatus = -1;
  // The report comes first here only because the line of every earlier "status" has been read.
  EXPECT_EQ(sim.OutputUntilExit(&exitStatus).rfind("{\"index\":0,", 0), 0u);
  EXPECT_EQ(exitStatus, 0);
}

}  // namespace
}  // namespace lumark
