/*
 * Checks three parts of the link to simulated machines: byte frames on a stream, the directory
 * that holds the sockets, and the driver that joins several drivers under one range of device
 * indices. The frame tests work on byte vectors alone, the directory tests on real files and
 * sockets under a temporary directory. The driver tests use a fake that records the indices and
 * handles it receives, which shows which driver a call reached.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/CompositeDriver.h"
#include "link/SimDirectory.h"
#include "link/SimFrames.h"
#include "link/UniqueFd.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using simlink::Frame;
using simlink::FrameType;

TEST(SimFrames, FramesCutAnywhereComeBackWhole) {
  std::vector<uint8_t> stream;
  const std::vector<uint8_t> data{16, 44, 1, 50};
  simlink::AppendCredit(stream, 256);
  simlink::AppendFrame(stream, FrameType::Data, data);
  simlink::AppendFrame(stream, FrameType::CyclePort);
  // A frame is a type byte, a two-byte payload length and the payload, low bytes first: a credit
  // of 256 is 'C', length 2 0, then 0 1.
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 5),
            (std::vector<uint8_t>{'C', 2, 0, 0, 1}));

  simlink::FrameReader reader;
  std::vector<Frame> frames;
  // One byte at a time puts a cut at every possible place. The inner loop drains the reader after
  // each byte, so a frame without payload is taken as soon as its header is in.
  for (uint8_t byte : stream) {
    reader.Feed(std::span(&byte, 1));
    while (auto frame = reader.Next())
      frames.push_back(*frame);
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].type, FrameType::Credit);
  EXPECT_EQ(simlink::CreditOf(frames[0]), 256);
  EXPECT_EQ(frames[1].type, FrameType::Data);
  EXPECT_EQ(frames[1].payload, data);
  EXPECT_EQ(frames[2].type, FrameType::CyclePort);
  EXPECT_TRUE(frames[2].payload.empty());
}

TEST(SimFrames, AFloodOfFramesComesBackInOrderAndLeavesNothingHeld) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < 100000; ++i) {
    const uint8_t payload[] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    simlink::AppendFrame(stream, FrameType::Data, payload);
  }
  simlink::FrameReader reader;
  // Each frame is 3 header bytes and 2 payload bytes. Without the last byte 99999 frames are whole
  // and 4 bytes of the final one must wait.
  reader.Feed(std::span(stream).first(stream.size() - 1));
  int taken = 0;
  while (auto frame = reader.Next()) {
    ASSERT_EQ(frame->payload,
              (std::vector<uint8_t>{static_cast<uint8_t>(taken), static_cast<uint8_t>(taken >> 8)}));
    ++taken;
  }
  EXPECT_EQ(taken, 99999);
  EXPECT_EQ(reader.Waiting(), 4u);
  reader.Feed(std::span(stream).last(1));
  EXPECT_TRUE(reader.Next().has_value());
  EXPECT_EQ(reader.Waiting(), 0u);
}

TEST(SimDirectory, WhereTheSocketsAre) {
  // A directory given first wins, then a subdirectory of the second argument, and last a name in
  // /tmp that the number makes distinct.
  EXPECT_EQ(simlink::SimDirectory("/my/sims", "/run/user/7", 7), "/my/sims");
  EXPECT_EQ(simlink::SimDirectory("", "/run/user/7", 7), "/run/user/7/lumark-sim");
  EXPECT_EQ(simlink::SimDirectory(nullptr, nullptr, 1000), "/tmp/lumark-sim-1000");
  EXPECT_EQ(simlink::SocketName(0), "00.sock");
  EXPECT_EQ(simlink::SocketName(15), "15.sock");
}

struct Scratch {
  Scratch() {
    // mkdtemp replaces the X characters in place, so it needs a writable string; the path stays
    // empty if it fails.
    std::string pattern = (fs::temp_directory_path() / "lumark-dir-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Binding is enough to create the socket file, so listen is never called. The address starts as
// zeros and the copy leaves out the last byte, which keeps the path terminated.
UniqueFd ListenAt(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
  bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return fd;
}

TEST(SimDirectory, OnlyAPrivateDirectoryIsTrustedAndOnlyItsSocketsAreListed) {
  Scratch scratch;
  const fs::path dir = scratch.path / "sims";
  std::string why;
  ASSERT_TRUE(simlink::MakePrivateDirectory(dir, &why)) << why;
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  const UniqueFd a = ListenAt(dir / "03.sock");
  const UniqueFd b = ListenAt(dir / "00.sock");
  const UniqueFd c = ListenAt(dir / "other.sock");
  // Two entries must be skipped: other.sock for its name and 01.sock because it is a plain file.
  // The result is sorted, as 03.sock was made before 00.sock.
  std::ofstream(dir / "01.sock") << "not a socket";
  EXPECT_EQ(simlink::ListSockets(dir), (std::vector<fs::path>{dir / "00.sock", dir / "03.sock"}));

  // Access for the group is enough to end the privacy, and then the sockets still present are not
  // listed either.
  chmod(dir.c_str(), 0770);
  EXPECT_FALSE(simlink::IsPrivateDirectory(dir, &why));
  EXPECT_TRUE(simlink::ListSockets(dir).empty());
  // The mode goes back to 0700 so that the next refusal can only come from the symbolic link.
  chmod(dir.c_str(), 0700);
  fs::create_directory_symlink(dir, scratch.path / "link");
  EXPECT_FALSE(simlink::IsPrivateDirectory(scratch.path / "link", &why));
  // Only the last directory is created; a missing parent is a failure.
  EXPECT_FALSE(simlink::MakePrivateDirectory(scratch.path / "missing" / "sims", &why));
}

// A driver with a fixed number of devices that records which of its indices and handles it saw.
class CountedDevices : public CountingDriver {
 public:
  CountedDevices(int32_t count, bool available = true) : count_(count), available_(available) {}
  int32_t DeviceCount() override { return count_; }
  bool Available() override { return available_; }
  FtStatus FT_Open(int32_t index, FtHandle* handle) override {
    // Handles start at 100 in every instance, so two drivers give out the same values and the
    // composite has to tell them apart.
    opened.push_back(index);
    *handle = 100 + index;
    return index == busyIndex ? kFtBusy : kFtOk;
  }
  FtStatus FT_Close(FtHandle handle) override { return Record(handle); }
  FtStatus FT_Read(FtHandle handle, std::span<uint8_t>, uint32_t* n) override {
    *n = 0;
    return Record(handle);
  }
  FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* n) override {
    *n = static_cast<uint32_t>(data.size());
    return Record(handle);
  }
  FtStatus FT_ResetDevice(FtHandle handle) override { return Record(handle); }
  FtStatus FT_Purge(FtHandle handle, uint32_t) override { return Record(handle); }
  FtStatus FT_CyclePort(FtHandle handle) override { return Record(handle); }
  FtStatus FT_SetTimeouts(FtHandle handle, uint32_t, uint32_t) override { return Record(handle); }

  std::vector<int32_t> opened;
  std::vector<FtHandle> used;
  int32_t busyIndex = -1;

 private:
  FtStatus Record(FtHandle handle) {
    used.push_back(handle);
    return kFtOk;
  }
  int32_t count_;
  bool available_;
};

TEST(CompositeDriver, RealChipsFirstThenTheVirtualMachines) {
  CountedDevices chips(2), sims(3);
  // Indices 0 and 1 belong to the chips and 2 to 4 to the simulators. Index 3 is therefore
  // simulator 1, the busy one, and 5 is the first beyond the end.
  sims.busyIndex = 1;
  CompositeDriver driver({&chips, &sims});
  EXPECT_TRUE(driver.Available());
  FtHandle h = 0;
  EXPECT_EQ(driver.FT_Open(1, &h), kFtOk);
  EXPECT_EQ(driver.FT_Open(3, &h), kFtBusy);
  EXPECT_EQ(driver.FT_Open(4, &h), kFtOk);
  EXPECT_EQ(driver.FT_Open(5, &h), kFtDeviceNotFound);
  EXPECT_EQ(driver.FT_Open(16, &h), kFtDeviceNotFound);
  EXPECT_EQ(chips.opened, std::vector<int32_t>{1});
  EXPECT_EQ(sims.opened, (std::vector<int32_t>{1, 2}));

  // Every call on a handle reaches its own driver with that driver's handle.
  FtHandle chip = 0, sim = 0;
  ASSERT_EQ(driver.FT_Open(0, &chip), kFtOk);
  ASSERT_EQ(driver.FT_Open(2, &sim), kFtOk);
  uint32_t n = 0;
  uint8_t byte = 0;
  driver.FT_Write(sim, std::span(&byte, 1), &n);
  driver.FT_Read(chip, std::span(&byte, 1), &n);
  driver.FT_Purge(sim, 3);
  driver.FT_CyclePort(chip);
  EXPECT_EQ(driver.FT_Close(sim), kFtOk);
  EXPECT_EQ(chips.used, (std::vector<FtHandle>{100, 100}));
  EXPECT_EQ(sims.used, (std::vector<FtHandle>{100, 100, 100}));
  // A closed handle is forgotten, and one never given out is refused in the same way.
  EXPECT_EQ(driver.FT_Close(sim), kFtDeviceNotOpened);
  EXPECT_EQ(driver.FT_SetTimeouts(12345, 1, 1), kFtDeviceNotOpened);
}

TEST(CompositeDriver, ADriverThatCannotBeCalledLendsNoIndices) {
  CountedDevices chips(2, false), sims(1);
  CompositeDriver driver({&chips, &sims});
  EXPECT_TRUE(driver.Available());
  FtHandle h = 0;
  // The two unavailable chips take no part in the numbering, so index 0 is the simulator.
  EXPECT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_TRUE(chips.opened.empty());
  EXPECT_EQ(sims.opened, std::vector<int32_t>{0});

  // The composite is available when at least one of its drivers is.
  CountedDevices none(0, false);
  CompositeDriver nothing({&none});
  EXPECT_FALSE(nothing.Available());
}

}  // namespace
}  // namespace lumark
