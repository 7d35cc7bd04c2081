#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/InputBound.h"
#include "link/SimDriver.h"
#include "link/SimFrames.h"
#include "link/UniqueFd.h"
#include "program/Program.h"
#include "support/FakePlatform.h"
#include "support/RecordingDriver.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

// The resident memory of this process in bytes.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Something on a machine's socket that is no machine: it grants credit, then sends data frames of
// one byte value without pause, and throws away whatever the program sends it. A flooding peer
// sends as fast as the socket takes it; a steady one sends 1000 bytes every 25 ms, a little under
// what the driver takes in its window of time, so that the driver drops nothing.
class StreamingPeer {
 public:
  enum class Pace { Flood, Steady };

  StreamingPeer(const fs::path& socket, uint8_t byte, Pace pace) : byte_(byte), pace_(pace) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(listener_.get(), 1), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StreamingPeer() {
    stop_ = true;
    thread_.join();
  }
  uint64_t Sent() const { return sent_; }

 private:
  void Serve() {
    pollfd waiting{listener_.get(), POLLIN, 0};
    while (!stop_ && poll(&waiting, 1, 10) <= 0) {
    }
    if (stop_) return;
    const UniqueFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    std::vector<uint8_t> credit;
    simlink::AppendCredit(credit, 60000);
    if (!SendAll(client.get(), credit)) return;
    std::vector<uint8_t> frames;
    const std::size_t frameBytes = pace_ == Pace::Flood ? 4096 : 1000;
    for (int i = 0; i < (pace_ == Pace::Flood ? 16 : 1); ++i)
      simlink::AppendFrame(frames, simlink::FrameType::Data, std::vector<uint8_t>(frameBytes, byte_));
    while (!stop_ && SendAll(client.get(), frames)) {
      if (pace_ == Pace::Steady) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

  // Sends every byte, dropping what the program sends meanwhile; false once the program has gone.
  bool SendAll(int socket, const std::vector<uint8_t>& bytes) {
    std::size_t at = 0;
    uint8_t sink[4096];
    while (!stop_ && at < bytes.size()) {
      pollfd p{socket, POLLIN | POLLOUT, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      while (recv(socket, sink, sizeof sink, 0) > 0) {
      }
      const ssize_t n = send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) return false;
      if (n <= 0) continue;
      sent_ += static_cast<uint64_t>(n);
      at += static_cast<std::size_t>(n);
    }
    return at == bytes.size();
  }

  uint8_t byte_;
  Pace pace_;
  UniqueFd listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
};

// While a peer streams into the link, the driver holds no more than a bridge chip would and drops
// what floods it, the decoder finds input errors in garbage, and every run of the main tick returns
// having taken no more than the decoder's share of the input: the window goes on being painted,
// however fast or slow the computer is. The program's memory stays where it was.
TEST(StreamingPeer, TheDriverHoldsLittleAndTheMainTickKeepsRunning) {
  using Pace = StreamingPeer::Pace;
  const struct {
    const char* what;
    uint8_t byte;
    Pace pace;
    uint64_t streamed;  // what the peer sends at least before the test ends
    bool inputErrors;
  } peers[] = {
      {"a flood of garbage", 0xA5, Pace::Flood, uint64_t{64} << 20, true},
      {"a flood of keep-waiting messages", 7, Pace::Flood, uint64_t{64} << 20, false},
      // Its pauses are shorter than a drain waits for silence: only the share ends a call.
      {"a steady stream of garbage", 0xA5, Pace::Steady, 0, true},
  };
  // A message or a read of a drain begun within the share is read whole.
  constexpr uint64_t kMostATick = InputBound::kMostBytes + 16;
  for (const auto& c : peers) {
    SCOPED_TRACE(c.what);
    std::string pattern = (fs::temp_directory_path() / "lumark-peer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    {
      StreamingPeer peer(dir / "00.sock", c.byte, c.pace);
      testing::FakePlatform platform;
      SimDriver driver(dir);
      testing::RecordingDriver wire(driver);
      Program program(platform, wire);
      FtHandle handle = 0;
      ASSERT_EQ(wire.FT_Open(0, &handle), kFtOk);
      program.state.DevHandle = handle;
      program.state.LinkCode = link_code::kOnline;

      [[maybe_unused]] const int64_t residentBefore = ResidentBytes();
      int ticks = 0;
      // On until more than two shares have come in, so that ticks returned while the peer kept
      // streaming: the decoder's time never runs out on the virtual clock, so each tick is held to
      // its share of bytes alone.
      while ((peer.Sent() < c.streamed || wire.delivered <= 2 * kMostATick) &&
             program.state.LinkCode == link_code::kOnline) {
        const uint64_t before = wire.delivered;
        program.tick.Main();
        ++ticks;
        ASSERT_LE(wire.delivered - before, kMostATick) << "tick " << ticks;
        ASSERT_LE(driver.HeldInput(handle), SimDriver::kMostHeld);
      }
      EXPECT_EQ(program.state.LinkCode, link_code::kOnline);
      EXPECT_GE(peer.Sent(), c.streamed);
      EXPECT_GT(ticks, 2);
      if (c.pace == Pace::Flood) {
        EXPECT_GT(driver.DroppedInput(handle), c.streamed / 2);
      }
      EXPECT_EQ(program.state.LinkStats[2] > 0, c.inputErrors) << "input errors";
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer holds on to freed memory for a while
      EXPECT_LT(ResidentBytes() - residentBefore, int64_t{16} << 20);
#endif
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace lumark
