#include <ftdi.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "chip/ChipRig.h"
#include "chipemu/ChipBus.h"
#include "chipemu/UartSide.h"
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

// A UART bridge chip with a device behind it on the line, under the real libftdi1.
struct UartChip : ::testing::Test {
  UartChip() { chip = bus.Plug(testing::IdentityOf(testing::ChipKind::Uart), uart); }

  FtHandle Open(FtdiDriver& through) {
    FtHandle h = 0;
    EXPECT_EQ(through.FT_Open(0, &h), kFtOk);
    EXPECT_EQ(through.FT_SetTimeouts(h, 1, 1000), kFtOk);
    return h;
  }
  int64_t Now() const { return clock.NowUs(); }
  // The chip's serial side run up to now.
  void Settle() { uart.RunTo(Now()); }

  sim::VirtualClock clock;
  ScriptedSide device{1024};
  chipemu::UartSide uart{device, 0};
  chipemu::ChipBus bus{clock};
  int chip = -1;
  FtdiDriver driver{testing::ClockOf(clock)};
};

// The chip decodes the divisor libftdi computes for a rate (the 3 MHz baud clock divided by a
// multiple of an eighth, 3 and 2 Mbaud apart); the driver leaves the line at 9600 baud, 8N1, as
// libftdi opens it.
TEST_F(UartChip, TheLineRunsAtTheRateLibftdiSets) {
  const FtHandle h = Open(driver);
  EXPECT_DOUBLE_EQ(bus.chip(chip).line().Baud(), 9600);
  EXPECT_EQ(bus.chip(chip).line().halfBitsPerByte, 20);
  EXPECT_EQ(bus.chip(chip).line().dataMask, 0xFF);
  EXPECT_FALSE(bus.chip(chip).line().handshake);
  ASSERT_EQ(driver.FT_Close(h), kFtOk);

  ftdi_context* ftdi = ftdi_new();
  ASSERT_EQ(ftdi_usb_open(ftdi, 0x0403, 0x6001), 0);
  struct Rate {
    int asked;
    double divisor;
  };
  for (const Rate r :
       {Rate{300, 10000}, Rate{1200, 2500}, Rate{9600, 312.5}, Rate{19200, 156.25}, Rate{38400, 78.125},
        Rate{57600, 52.125}, Rate{115200, 26}, Rate{230400, 13}, Rate{460800, 6.5}, Rate{921600, 3.25},
        Rate{1000000, 3}, Rate{2000000, 1.5}, Rate{3000000, 1}}) {
    SCOPED_TRACE(r.asked);
    ASSERT_EQ(ftdi_set_baudrate(ftdi, r.asked), 0);
    EXPECT_NEAR(bus.chip(chip).line().Baud(), 3e6 / r.divisor, 1e-6);
  }

  struct Format {
    ftdi_bits_type bits;
    ftdi_stopbits_type stop;
    ftdi_parity_type parity;
    int64_t halfBits;
    uint8_t mask;
  };
  for (const Format& f :
       {Format{BITS_8, STOP_BIT_1, NONE, 20, 0xFF}, Format{BITS_7, STOP_BIT_2, EVEN, 22, 0x7F},
        Format{BITS_8, STOP_BIT_15, ODD, 23, 0xFF}, Format{BITS_7, STOP_BIT_1, NONE, 18, 0x7F}}) {
    ASSERT_EQ(ftdi_set_line_property(ftdi, f.bits, f.stop, f.parity), 0);
    EXPECT_EQ(bus.chip(chip).line().halfBitsPerByte, f.halfBits);
    EXPECT_EQ(bus.chip(chip).line().dataMask, f.mask);
  }
  for (const int flow : {SIO_RTS_CTS_HS, SIO_DTR_DSR_HS, SIO_DISABLE_FLOW_CTRL}) {
    ASSERT_EQ(ftdi_setflowctrl(ftdi, flow), 0);
    EXPECT_EQ(bus.chip(chip).line().handshake, flow != SIO_DISABLE_FLOW_CTRL) << flow;
  }
  EXPECT_EQ(ftdi_usb_close(ftdi), 0);
  ftdi_free(ftdi);
}

// The chip takes a packet while its 128-byte transmit buffer has room for it, and the line takes a
// byte from the buffer every 10 bit times: a write of 300 bytes returns once the last packet (44
// bytes) fits, when the 172nd byte goes onto the line, and the device has them all when the 300th
// has crossed.
TEST_F(UartChip, TheHostsBytesCrossAtTheLinesRateBehindTheChipsBuffer) {
  const FtHandle h = Open(driver);
  const int64_t start = Now();
  const chipemu::SerialLine line = bus.chip(chip).line();
  uint32_t n = 0;
  EXPECT_EQ(driver.FT_Write(h, Bytes(300), &n), kFtOk);
  EXPECT_EQ(n, 300u);
  EXPECT_EQ(Now(), line.TrainEndUs(start, 171)) << "178.1 ms";
  clock.AdvanceToUs(line.TrainEndUs(start, 300) - 1);
  Settle();
  EXPECT_EQ(device.held(), 299u);
  clock.AdvanceUs(1);
  Settle();
  EXPECT_EQ(device.held(), 300u) << "312.5 ms";
  EXPECT_EQ(uart.counters().bytesToDevice, 300);
}

// The device's bytes cross the line into the chip's 256-byte receive buffer; what finds it full is
// lost, unless the handshake holds the device back.
TEST_F(UartChip, TheDevicesBytesCrossIntoTheReceiveBuffer) {
  for (const bool rtsCts : {false, true}) {
    SCOPED_TRACE(rtsCts);
    FtdiDriver through{testing::ClockOf(clock), FtdiDriver::kLatencyMs, {.baud = 0, .rtsCts = rtsCts}};
    const FtHandle h = Open(through);
    const chipemu::UartSide::Counters before = uart.counters();
    device.SendAt(Now(), Bytes(300, 7));
    clock.AdvanceUs(1000 * kMs);  // the host reads nothing for a second
    std::vector<uint8_t> got(300);
    uint32_t n = 0;
    ASSERT_EQ(through.FT_SetTimeouts(h, 500, 1000), kFtOk);
    EXPECT_EQ(through.FT_Read(h, got, &n), kFtOk);
    got.resize(n);
    const int64_t lost = uart.counters().lostAtChip - before.lostAtChip;
    if (rtsCts) {
      EXPECT_EQ(got, Bytes(300, 7));
      EXPECT_EQ(lost, 0);
    } else {
      EXPECT_EQ(got, Bytes(256, 7));
      EXPECT_EQ(lost, 44);
    }
    EXPECT_EQ(through.FT_Close(h), kFtOk);
  }
}

// Without flow control the chip sends on whether the device has room or not: a device that takes a
// byte every 10 ms behind a 16-byte buffer loses what the line brings meanwhile. With the handshake
// the chip waits for it, and every byte arrives in order.
TEST_F(UartChip, WithoutFlowControlBytesTheDeviceCannotTakeAreLost) {
  ScriptedSide slow(16, 10 * kMs);
  chipemu::UartSide slowUart{slow, Now()};
  bus.Unplug(chip);
  bus.Plug(testing::IdentityOf(testing::ChipKind::Uart), slowUart);
  for (const bool rtsCts : {false, true}) {
    SCOPED_TRACE(rtsCts);
    FtdiDriver through{testing::ClockOf(clock), FtdiDriver::kLatencyMs, {.baud = 0, .rtsCts = rtsCts}};
    const FtHandle h = Open(through);
    const std::size_t takenBefore = slow.taken().size();
    const chipemu::UartSide::Counters before = slowUart.counters();
    uint32_t n = 0;
    EXPECT_EQ(through.FT_Write(h, Bytes(100), &n), kFtOk);
    EXPECT_EQ(n, 100u);
    clock.AdvanceUs(2000 * kMs);
    slowUart.RunTo(Now());
    const std::vector<uint8_t> taken(slow.taken().begin() + static_cast<std::ptrdiff_t>(takenBefore),
                                     slow.taken().end());
    const int64_t lost = slowUart.counters().lostAtDevice - before.lostAtDevice;
    EXPECT_EQ(static_cast<int64_t>(taken.size()) + lost, 100);
    if (rtsCts) {
      EXPECT_EQ(taken, Bytes(100));
    } else {
      EXPECT_GT(lost, 50);
    }
    EXPECT_EQ(through.FT_Close(h), kFtOk);
  }
}

// A purge, and a cable pulled, empty the chip's buffers; what has crossed the line is the device's.
TEST_F(UartChip, APurgeOrAPulledCableEmptiesTheChipNotTheDevice) {
  const FtHandle h = Open(driver);
  uint32_t n = 0;
  ASSERT_EQ(driver.FT_Write(h, Bytes(100), &n), kFtOk);
  clock.AdvanceUs(50 * kMs);
  EXPECT_EQ(driver.FT_Purge(h, kPurgeTransmit), kFtOk);
  clock.AdvanceUs(200 * kMs);
  Settle();
  EXPECT_EQ(device.held(), 49u) << "48 crossed and one on the line";

  ASSERT_EQ(driver.FT_Write(h, Bytes(100), &n), kFtOk);
  clock.AdvanceUs(50 * kMs);
  bus.Unplug(chip);
  clock.AdvanceUs(200 * kMs);
  Settle();
  EXPECT_EQ(device.held(), 49u + 49u);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);
}

}  // namespace
}  // namespace lumark
