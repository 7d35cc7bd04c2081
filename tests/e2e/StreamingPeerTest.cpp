#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/SimDriver.h"
#include "link/SimFrames.h"
#include "link/UniqueFd.h"
#include "program/Program.h"
#include "support/FakePlatform.h"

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
// garbage without pause, and throws away whatever the program sends it.
class StreamingPeer {
 public:
  explicit StreamingPeer(const fs::path& socket) {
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
    std::vector<uint8_t> stream;
    simlink::AppendCredit(stream, 60000);
    const std::vector<uint8_t> garbage(4096, 0xA5);
    for (int i = 0; i < 16; ++i)
      simlink::AppendFrame(stream, simlink::FrameType::Data, garbage);
    std::size_t at = 0;
    uint8_t sink[4096];
    while (!stop_) {
      pollfd p{client.get(), POLLIN | POLLOUT, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      while (recv(client.get(), sink, sizeof sink, 0) > 0) {
      }
      const ssize_t n = send(client.get(), stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) return;
      if (n <= 0) continue;
      sent_ += static_cast<uint64_t>(n);
      at += static_cast<std::size_t>(n);
      if (at == stream.size()) at = 3 + 2;  // the credit once, then the garbage again and again
    }
  }

  UniqueFd listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
};

// While a peer streams into the link, the driver holds no more than a bridge chip would and
// drops the rest, the decoder finds input errors, and every run of the main tick returns: the
// window goes on being painted. The program's memory stays where it was.
TEST(StreamingPeer, TheDriverHoldsLittleAndTheMainTickKeepsRunning) {
  std::string pattern = (fs::temp_directory_path() / "lumark-peer-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  {
    StreamingPeer peer(dir / "00.sock");
    testing::FakePlatform platform;
    SimDriver driver(dir);
    Program program(platform, driver);
    FtHandle handle = 0;
    ASSERT_EQ(driver.FT_Open(0, &handle), kFtOk);
    program.state.DevHandle = handle;
    program.state.LinkCode = link_code::kOnline;

    constexpr uint64_t kStreamed = 64u << 20;
    [[maybe_unused]] const int64_t residentBefore = ResidentBytes();
    int ticks = 0;
    while (peer.Sent() < kStreamed && program.state.LinkCode == link_code::kOnline) {
      program.tick.Main();
      ++ticks;
      ASSERT_LE(driver.HeldInput(handle), SimDriver::kMostHeld);
    }
    EXPECT_EQ(program.state.LinkCode, link_code::kOnline);
    EXPECT_GE(peer.Sent(), kStreamed);
    EXPECT_GT(ticks, 1);
    EXPECT_GT(driver.DroppedInput(handle), kStreamed / 2);
    EXPECT_GT(program.state.LinkStats[2], 0) << "input errors";
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer holds on to freed memory for a while
    EXPECT_LT(ResidentBytes() - residentBefore, int64_t{16} << 20);
#endif
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumark
