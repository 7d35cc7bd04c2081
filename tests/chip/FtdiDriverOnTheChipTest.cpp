#include <ftdi.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "chip/ChipRig.h"
#include "chipemu/ChipBus.h"
#include "link/ftdi/FtdiDriver.h"

namespace lumark {
namespace {

using testing::ScriptedSide;

constexpr int64_t kMs = 1000;

std::vector<uint8_t> Bytes(std::size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

chipemu::ChipIdentity Chip(uint16_t product, const char* serial) {
  chipemu::ChipIdentity id;
  id.product = product;
  id.serial = serial;
  return id;
}

// The real libftdi1 and the program's chip driver over emulated chips on a virtual clock.
struct FtdiDriverOnTheChip : ::testing::Test {
  FtdiDriverOnTheChip() { chip = bus.Plug(Chip(0x6001, "A1000001"), side); }

  FtHandle Open(int32_t index = 0) {
    FtHandle h = 0;
    EXPECT_EQ(driver.FT_Open(index, &h), kFtOk);
    return h;
  }
  int64_t Now() const { return clock.NowUs(); }

  sim::VirtualClock clock;
  chipemu::ChipBus bus{clock};
  ScriptedSide side;
  int chip = -1;
  FtdiDriver driver{testing::ClockOf(clock)};
};

// The chips with the vendor's standard ids are numbered in the order the bus lists them; other
// devices, and the vendor's chips with other ids, are passed over.
TEST_F(FtdiDriverOnTheChip, OpensByIndexInBusOrder) {
  ScriptedSide second;
  ScriptedSide third;
  bus.PlugOther(0x046d, 0xc077);  // a mouse
  bus.Plug(Chip(0x6002, "NOTLISTED"), second);
  const int secondChip = bus.Plug(Chip(0x6010, "FT2232-1"), second);
  bus.Plug(Chip(0x6015, "FT230X-1"), third);
  EXPECT_EQ(driver.DeviceCount(), 3);

  uint32_t n = 0;
  const FtHandle h = Open(1);
  ASSERT_EQ(driver.FT_SetTimeouts(h, 1, 200), kFtOk);
  EXPECT_EQ(driver.FT_Write(h, Bytes(5, 40), &n), kFtOk);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(second.held(), 5u) << "the second chip of the vendor's";
  EXPECT_EQ(side.held(), 0u);
  EXPECT_EQ(bus.chip(secondChip).settings().latencyMs, FtdiDriver::kLatencyMs);
  EXPECT_EQ(bus.chip(secondChip).settings().bitMode, 0) << "the plain byte stream";

  FtHandle none = 0;
  EXPECT_EQ(driver.FT_Open(3, &none), kFtDeviceNotFound);
  bus.Unplug(chip);
  EXPECT_EQ(driver.DeviceCount(), 2);
  EXPECT_EQ(driver.FT_Open(2, &none), kFtDeviceNotFound);
}

// A chip held by another handle, of this program or another, answers 1 until it is let go.
TEST_F(FtdiDriverOnTheChip, AChipHeldElsewhereIsBusy) {
  FtdiDriver otherProgram{testing::ClockOf(clock)};
  FtHandle theirs = 0;
  ASSERT_EQ(otherProgram.FT_Open(0, &theirs), kFtOk);
  FtHandle h = 0;
  EXPECT_EQ(driver.FT_Open(0, &h), kFtBusy);
  EXPECT_EQ(otherProgram.FT_Close(theirs), kFtOk);
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  bus.HoldElsewhere(chip, true);
  EXPECT_EQ(driver.FT_Open(0, &h), kFtBusy);
  bus.HoldElsewhere(chip, false);
  EXPECT_EQ(driver.FT_Open(0, &h), kFtOk);
}

// Bytes come in packets that begin with the chip's two status bytes: a read gathers what it asked
// for across packets, without the status bytes, as the bytes arrive.
TEST_F(FtdiDriverOnTheChip, AReadGathersItsBytesAcrossPacketsWithoutTheStatusBytes) {
  const FtHandle h = Open();
  ASSERT_EQ(driver.FT_SetTimeouts(h, 100, 200), kFtOk);
  const int64_t start = Now();
  std::vector<uint8_t> sent = Bytes(150, 0x20);  // runs through the status bytes' values 0x31 and 0x60
  side.SendAt(start + 2 * kMs, {sent.begin(), sent.begin() + 100});
  side.SendAt(start + 30 * kMs, {sent.begin() + 100, sent.end()});
  const int64_t packetsBefore = bus.chip(chip).packetsIn();

  std::vector<uint8_t> got(150);
  uint32_t n = 0;
  EXPECT_EQ(driver.FT_Read(h, got, &n), kFtOk);
  EXPECT_EQ(n, 150u);
  EXPECT_EQ(got, sent);
  EXPECT_GE(bus.chip(chip).packetsIn() - packetsBefore, 4) << "at least two full and two short packets";
  EXPECT_GE(Now() - start, 30 * kMs);
  EXPECT_LE(Now() - start, 30 * kMs + 2 * FtdiDriver::kLatencyMs * kMs) << "at once when the last arrived";
}

// A read that does not get all it asked for returns what came once its read time-out has passed;
// one that finds nothing costs at most one latency period of the chip, even with a time-out of 1 ms.
TEST_F(FtdiDriverOnTheChip, AReadReturnsWhatCameAtItsTimeOut) {
  const FtHandle h = Open();
  ASSERT_EQ(driver.FT_SetTimeouts(h, 50, 200), kFtOk);
  const int64_t start = Now();
  side.SendAt(start + 20 * kMs, Bytes(5, 1));
  std::vector<uint8_t> got(10);
  uint32_t n = 0;
  EXPECT_EQ(driver.FT_Read(h, got, &n), kFtOk);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 5), Bytes(5, 1));
  EXPECT_GE(Now() - start, 50 * kMs);
  EXPECT_LE(Now() - start, 50 * kMs + FtdiDriver::kLatencyMs * kMs);

  ASSERT_EQ(driver.FT_Close(h), kFtOk);
  for (const uint8_t latency : {FtdiDriver::kLatencyMs, uint8_t{16}}) {
    SCOPED_TRACE(static_cast<int>(latency));
    FtdiDriver withLatency{testing::ClockOf(clock), latency};
    FtHandle other = 0;
    ASSERT_EQ(withLatency.FT_Open(0, &other), kFtOk);
    ASSERT_EQ(withLatency.FT_SetTimeouts(other, 1, 200), kFtOk);
    for (int i = 0; i < 5; ++i) {
      const int64_t before = Now();
      std::array<uint8_t, 1> one{};
      EXPECT_EQ(withLatency.FT_Read(other, one, &n), kFtOk) << "no time-out error, however short";
      EXPECT_EQ(n, 0u);
      EXPECT_LE(Now() - before, latency * kMs);
    }
    EXPECT_EQ(withLatency.FT_Close(other), kFtOk);
  }
}

// The chip takes a packet only while it fits into its receive buffer: a write into a full buffer
// returns at its write time-out with the bytes that went in.
TEST_F(FtdiDriverOnTheChip, AWriteIntoAFullBufferEndsAtItsTimeOutWithWhatWentIn) {
  ScriptedSide slow(256, 10 * kMs);  // takes a byte every 10 ms
  bus.Unplug(chip);
  bus.Plug(Chip(0x6001, "SLOW"), slow);
  const FtHandle h = Open();
  ASSERT_EQ(driver.FT_SetTimeouts(h, 1, 200), kFtOk);
  const int64_t start = Now();
  uint32_t n = 0;
  const std::vector<uint8_t> bytes = Bytes(300);
  EXPECT_EQ(driver.FT_Write(h, bytes, &n), kFtOk);
  EXPECT_EQ(n, 256u) << "four packets; the fifth waits for room for all of its 44 bytes";
  EXPECT_EQ(Now() - start, 200 * kMs);

  // Once the device has made room, the rest goes in.
  clock.AdvanceUs(440 * kMs);
  EXPECT_EQ(driver.FT_Write(h, std::span(bytes).subspan(256), &n), kFtOk);
  EXPECT_EQ(n, 44u);
}

// Purge: mask 1 drops what the device sent and the program has not read, mask 2 what the program
// wrote and the device has not taken yet.
TEST_F(FtdiDriverOnTheChip, PurgeEmptiesTheBuffersItNames) {
  const FtHandle h = Open();
  ASSERT_EQ(driver.FT_SetTimeouts(h, 20, 200), kFtOk);
  uint32_t n = 0;
  ASSERT_EQ(driver.FT_Write(h, Bytes(20), &n), kFtOk);
  side.SendAt(Now(), Bytes(70));
  std::array<uint8_t, 5> some{};
  ASSERT_EQ(driver.FT_Read(h, some, &n), kFtOk);  // brings a full packet into libftdi's buffer
  ASSERT_EQ(n, 5u);

  EXPECT_EQ(driver.FT_Purge(h, kPurgeTransmit), kFtOk);
  EXPECT_EQ(side.held(), 0u);
  EXPECT_EQ(driver.FT_Purge(h, kPurgeReceive), kFtOk);
  std::array<uint8_t, 10> rest{};
  EXPECT_EQ(driver.FT_Read(h, rest, &n), kFtOk);
  EXPECT_EQ(n, 0u) << "neither the chip's bytes nor libftdi's";
}

// A port cycle makes the chip leave the bus: the handle answers 4 until it is closed, and the chip
// is back a moment later, with the chip's default settings until the driver opens it again.
TEST_F(FtdiDriverOnTheChip, ACycledPortComesBack) {
  const FtHandle h = Open();
  EXPECT_EQ(driver.FT_CyclePort(h), kFtOk);
  uint32_t n = 0;
  std::array<uint8_t, 1> one{};
  EXPECT_EQ(driver.FT_Read(h, one, &n), kFtIoError);
  EXPECT_EQ(driver.FT_Write(h, one, &n), kFtIoError);
  EXPECT_EQ(driver.FT_Purge(h, 3), kFtIoError);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  FtHandle again = 0;
  EXPECT_EQ(driver.FT_Open(0, &again), kFtDeviceNotFound);
  clock.AdvanceUs(chipemu::ChipBus::kReEnumerationUs);
  EXPECT_EQ(driver.DeviceCount(), 1);
  EXPECT_EQ(bus.chip(chip).settings().latencyMs, 16);
  ASSERT_EQ(driver.FT_Open(0, &again), kFtOk);
  EXPECT_EQ(bus.chip(chip).settings().latencyMs, FtdiDriver::kLatencyMs);
  EXPECT_EQ(driver.FT_ResetDevice(again), kFtOk);
  EXPECT_EQ(driver.FT_Purge(again, 3), kFtOk);
}

// The cable is pulled while a write waits for room: the write answers 4 with the bytes that went in
// before, and so does everything after it until the handle is closed.
TEST_F(FtdiDriverOnTheChip, ACablePulledInTheMiddleOfAWrite) {
  ScriptedSide full(64, 0);  // room for one packet, and it takes nothing
  bus.Unplug(chip);
  const int held = bus.Plug(Chip(0x6001, "FULL"), full);
  const FtHandle h = Open();
  ASSERT_EQ(driver.FT_SetTimeouts(h, 1, 200), kFtOk);
  bus.At(Now() + 50 * kMs, [&] { bus.Unplug(held); });
  uint32_t n = 0;
  const int64_t start = Now();
  EXPECT_EQ(driver.FT_Write(h, Bytes(100), &n), kFtIoError);
  EXPECT_EQ(n, 64u);
  EXPECT_EQ(Now() - start, 50 * kMs) << "at once when the cable went";
  std::array<uint8_t, 1> one{};
  EXPECT_EQ(driver.FT_Read(h, one, &n), kFtIoError);
  EXPECT_EQ(driver.FT_ResetDevice(h), kFtIoError);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);
  FtHandle again = 0;
  EXPECT_EQ(driver.FT_Open(0, &again), kFtDeviceNotFound);

  bus.Replug(held);
  ASSERT_EQ(driver.FT_Open(0, &again), kFtOk);
  EXPECT_EQ(full.held(), 0u) << "what the chip held was lost with its power";
}

// libftdi's queued transfers wait on the same clock: a queued write goes in, a queued read gathers
// what the device sends, without the status bytes.
TEST_F(FtdiDriverOnTheChip, QueuedTransfersOfLibftdiRunOnTheSameClock) {
  ftdi_context* ftdi = ftdi_new();
  ASSERT_NE(ftdi, nullptr);
  ASSERT_EQ(ftdi_usb_open(ftdi, 0x0403, 0x6001), 0);
  std::vector<uint8_t> out = Bytes(100);
  EXPECT_EQ(ftdi_transfer_data_done(ftdi_write_data_submit(ftdi, out.data(), 100)), 100);
  EXPECT_EQ(side.held(), 100u);

  const int64_t start = Now();
  side.SendAt(start + 5 * kMs, Bytes(70, 0x30));
  std::vector<uint8_t> in(70);
  EXPECT_EQ(ftdi_transfer_data_done(ftdi_read_data_submit(ftdi, in.data(), 70)), 70);
  EXPECT_EQ(in, Bytes(70, 0x30));
  EXPECT_EQ(Now() - start, (5 + 16) * kMs) << "a full packet at once, the rest at the default latency";
  EXPECT_EQ(ftdi_usb_close(ftdi), 0);
  ftdi_free(ftdi);
}

}  // namespace
}  // namespace lumark
