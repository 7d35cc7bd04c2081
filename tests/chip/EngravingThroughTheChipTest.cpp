#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "chip/ChipJob.h"
#include "chip/ChipRig.h"
#include "link/ftdi/FtdiDriver.h"
#include "sim/Machine.h"

namespace lumark {
namespace {

using testing::ChipJob;
using testing::ChipKind;
using testing::Dot;
using testing::Tally;

constexpr Tally kExact{0, 0, 0};

// A job at the machine's own pace through the FIFO chip: every dot struck once, and the machine
// hardly ever waits for the program, although every confirmation it sends waits in the chip for the
// latency timer.
TEST(EngravingThroughTheChip, AJobIsExactAndKeepsTheMachineBusy) {
  for (const uint8_t latency : {uint8_t{16}, FtdiDriver::kLatencyMs}) {
    SCOPED_TRACE(static_cast<int>(latency));
    ChipJob job(ChipKind::Fifo, latency);
    job.Prepare();
    ASSERT_EQ(job.state().LinkCode, link_code::kOnline);
    const std::vector<Dot> dots = job.DotsToStrike();
    ASSERT_GT(dots.size(), 300u);
    job.Engrave();

    EXPECT_EQ(job.program->window.message.text, "\r\rГравировка выполнена");
    EXPECT_EQ(job.TallyWorkpiece(dots), kExact);
    EXPECT_EQ(job.bus.chip(job.chip).settings().latencyMs, latency);
    std::printf("FIFO chip, latency timer %d ms: %zu dots in %.1f s, machine starved %.3f %%\n", latency,
                dots.size(), static_cast<double>(job.JobUs()) / 1e6, 100 * job.StarvedShare());
    if (latency == FtdiDriver::kLatencyMs) {
      EXPECT_LT(job.StarvedShare(), 0.01);
    }
  }
}

// The bytes the line carried and lost in a job through a UART chip.
void PrintLine(const char* what, ChipJob& job) {
  const chipemu::UartSide::Counters& line = job.uart.counters();
  std::printf("UART chip, %s: %lld bytes over the line, %lld lost at the machine, %lld at the chip\n", what,
              static_cast<long long>(line.bytesToDevice), static_cast<long long>(line.lostAtDevice),
              static_cast<long long>(line.lostAtChip));
}

// The same job through a UART chip at the rate the driver leaves it, 9600 baud, each byte 10 bit
// times on the line. The line brings a dot's move and strike (5 bytes) in 5.2 ms, a little faster
// than the machine works them off: with the RTS/CTS handshake, which holds the chip back while the
// machine's buffer is full, the job is exact and the machine hardly waits.
TEST(EngravingThroughTheChip, AJobThroughAUartChipAtNineThousandSixHundredBaud) {
  ChipJob job(ChipKind::Uart, FtdiDriver::kLatencyMs, {.baud = 0, .rtsCts = true});
  job.Prepare();
  ASSERT_EQ(job.state().LinkCode, link_code::kOnline);
  EXPECT_NEAR(job.bus.chip(job.chip).line().Baud(), 9600, 1e-9);
  EXPECT_EQ(job.bus.chip(job.chip).line().halfBitsPerByte, 20);
  EXPECT_TRUE(job.bus.chip(job.chip).line().handshake);
  const std::vector<Dot> dots = job.DotsToStrike();
  job.Engrave();

  std::printf("UART chip, 9600 baud, RTS/CTS: %zu dots in %.1f s, machine starved %.3f %%\n", dots.size(),
              static_cast<double>(job.JobUs()) / 1e6, 100 * job.StarvedShare());
  PrintLine("9600 baud, RTS/CTS", job);
  EXPECT_EQ(job.program->window.message.text, "\r\rГравировка выполнена");
  EXPECT_EQ(job.TallyWorkpiece(dots), kExact);
  EXPECT_EQ(job.uart.counters().lostAtDevice, 0);
  EXPECT_EQ(job.uart.counters().lostAtChip, 0);
  EXPECT_EQ(job.Machine().Counters().checkErrors, 0);
  EXPECT_LT(job.StarvedShare(), 0.01);
}

// Without flow control, as the driver opens a chip, the chip sends whether the machine has room or
// not: once the machine's buffer is full, the bytes the line brings are lost, and the machine asks
// to resynchronise again and again. The program does not call such a job done.
TEST(EngravingThroughTheChip, WithoutFlowControlTheLineOutrunsTheMachine) {
  ChipJob job(ChipKind::Uart);
  job.Prepare();
  ASSERT_EQ(job.state().LinkCode, link_code::kOnline);
  EXPECT_FALSE(job.bus.chip(job.chip).line().handshake);
  const std::vector<Dot> dots = job.DotsToStrike();
  job.Engrave();

  PrintLine("9600 baud, no flow control", job);
  EXPECT_GT(job.uart.counters().lostAtDevice, 0);
  EXPECT_GT(job.Machine().Counters().checkErrors, 0);
  const Tally tally = job.TallyWorkpiece(dots);
  std::printf("UART chip, 9600 baud, no flow control: %zu dots, %lld struck, %d never\n", dots.size(),
              static_cast<long long>(job.Machine().Counters().strikes), tally.never);
  if (tally.never > 0) {
    EXPECT_NE(job.program->window.message.text, "\r\rГравировка выполнена") << tally;
  }
}

// The cable is pulled in the middle of the job and plugged back two seconds later: the program
// finds the machine again and the job completes. What the chip held is lost with it and struck after
// the recovery; the dot under way when the cable went is finished by the machine on its own power,
// but its confirmation is lost, so it is struck again: that one dot twice, no other.
TEST(EngravingThroughTheChip, ACablePulledDuringAJobIsRecovered) {
  ChipJob job(ChipKind::Fifo);
  job.Prepare();
  ASSERT_EQ(job.state().LinkCode, link_code::kOnline);
  const std::vector<Dot> dots = job.DotsToStrike();
  int64_t pulledUs = -1;
  job.platform.OnYield([&] {
    if (job.Strikes() < 150) return false;
    job.bus.Unplug(job.chip);
    pulledUs = job.platform.clock().NowUs();
    job.platform.After(2000, [&] { job.bus.Replug(job.chip); });
    return true;
  });
  job.Engrave();

  ASSERT_GE(pulledUs, 0);
  EXPECT_GE(job.state().LinkStats[0], 1) << "a reconnection";
  EXPECT_EQ(job.program->window.message.text, "\r\rГравировка выполнена");
  EXPECT_EQ(job.TallyWorkpiece(dots), (Tally{1, 0, 0}));
  std::map<std::pair<int, int>, std::vector<int64_t>> struckAt;
  for (const sim::StrikeRecord& strike : job.Machine().Workpiece())
    struckAt[{strike.x, strike.y}].push_back(strike.timeUs);
  for (const auto& [dot, times] : struckAt)
    if (times.size() > 1) {
      EXPECT_GT(times[0], pulledUs) << "the dot under way";
      EXPECT_LT(times[0], pulledUs + 100'000);
    }
}

}  // namespace
}  // namespace lumark
