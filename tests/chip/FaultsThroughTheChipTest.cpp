#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "chip/ChipJob.h"
#include "chip/ChipRig.h"
#include "chipemu/UartSide.h"
#include "link/ftdi/FtdiDriver.h"

namespace lumark {
namespace {

using testing::ChipJob;
using testing::ChipKind;
using testing::Dot;
using testing::Tally;

// Strikes the machine's side of the link can hold unconfirmed: buffers full of the shortest move
// (4 bytes) and strike (1), and the one under way. Behind a FIFO chip the machine's 256-byte buffer
// is the chip's; behind a UART chip the chip's 128 bytes come on top of it.
int StrikesInFlight(ChipKind kind) {
  const int buffered =
      kind == ChipKind::Uart ? static_cast<int>(chipemu::UartSide::kTransmitBytes) + 256 : 256;
  return buffered / (4 + 1) + 1;
}

enum class Fault { LostLink, Noise, PowerCycle };

const char* NameOf(Fault fault) {
  switch (fault) {
    case Fault::LostLink:
      return "lost link";
    case Fault::Noise:
      return "line noise";
    case Fault::PowerCycle:
      return "power cycle";
  }
  return "";
}

// A job through the chip meets a fault after its 150th strike: the cable pulled and plugged back 2 s
// later; ten bursts of noise on the line from the machine, 150 ms apart; or the machine switched off
// and on, after which the operator presses "Отмена" a second later.
struct FaultyJob {
  FaultyJob(ChipKind kind, Fault fault) : job(kind, FtdiDriver::kLatencyMs, LineOf(kind)), fault_(fault) {}

  // The UART chip with the handshake, with which its jobs are exact.
  static FtdiLine LineOf(ChipKind kind) { return {.baud = 0, .rtsCts = kind == ChipKind::Uart}; }

  void Run() {
    job.Prepare();
    ASSERT_EQ(job.state().LinkCode, link_code::kOnline);
    dots = job.DotsToStrike();
    job.platform.OnYield([this] {
      if (job.Strikes() < 150) return false;
      Inject();
      return true;
    });
    job.Engrave();
    tally = job.TallyWorkpiece(dots);
  }

  void Inject() {
    switch (fault_) {
      case Fault::LostLink:
        job.bus.Unplug(job.chip);
        job.platform.After(2000, [this] { job.bus.Replug(job.chip); });
        break;
      case Fault::Noise:
        Burst(10);
        break;
      case Fault::PowerCycle:
        job.Machine().PowerCycle();
        strikesAtReset = static_cast<int64_t>(job.Strikes());
        job.platform.After(1000, [this] { job.program->Click(ControlName::Can); });
        break;
    }
  }
  void Burst(int left) {
    if (left == 0) return;
    std::vector<uint8_t> noise(std::uniform_int_distribution<std::size_t>(10, 60)(random));
    for (uint8_t& b : noise)
      b = static_cast<uint8_t>(random());
    job.Machine().InjectNoise(noise);
    job.platform.After(150, [this, left] { Burst(left - 1); });
  }
  bool CalledDone() const { return job.program->window.message.text == "\r\rГравировка выполнена"; }

  ChipJob job;
  std::vector<Dot> dots;
  Tally tally;
  int64_t strikesAtReset = -1;
  std::mt19937 random{7};

 private:
  Fault fault_;
};

// The faults of the soak through each kind of chip, with the soak's rules: a job the program calls
// done has every dot struck; a lost link costs at most the dot under way, struck once more; a
// machine switched off and on strikes in its new count at most what its side of the link held, and
// as much while the program makes sure.
TEST(FaultsThroughTheChip, KeepTheSoaksRules) {
  for (const ChipKind kind : {ChipKind::Fifo, ChipKind::Uart}) {
    for (const Fault fault : {Fault::LostLink, Fault::Noise, Fault::PowerCycle}) {
      SCOPED_TRACE(std::string(testing::NameOf(kind)) + ", " + NameOf(fault));
      FaultyJob run(kind, fault);
      run.Run();
      const int64_t strikes = static_cast<int64_t>(run.job.Strikes());
      std::printf(
          "%s, %s: %zu dots, %lld strikes, %s; twice %d, never %d, stray %d; links lost %d, "
          "resynchronisations %d\n",
          testing::NameOf(kind), NameOf(fault), run.dots.size(), static_cast<long long>(strikes),
          run.CalledDone() ? "done" : "not done", run.tally.twice, run.tally.never, run.tally.stray,
          run.job.state().LinkStats[0], run.job.state().LinkStats[1]);
      if (run.CalledDone()) {
        EXPECT_EQ(run.tally.never, 0);
      }
      switch (fault) {
        case Fault::LostLink:
          EXPECT_TRUE(run.CalledDone());
          EXPECT_EQ(run.tally.never, 0);
          EXPECT_EQ(run.tally.stray, 0);
          EXPECT_LE(run.tally.twice, run.job.state().LinkStats[0]);
          break;
        case Fault::Noise:
          EXPECT_EQ(run.tally.stray, 0);
          EXPECT_LE(run.tally.twice, StrikesInFlight(kind) * run.job.state().LinkStats[1]);
          break;
        case Fault::PowerCycle:
          EXPECT_FALSE(run.CalledDone());
          EXPECT_LE(strikes - run.strikesAtReset, 2 * StrikesInFlight(kind));
          break;
      }
      if (kind == ChipKind::Uart) {
        EXPECT_EQ(run.job.uart.counters().lostAtDevice, 0);
      }
    }
  }
}

}  // namespace
}  // namespace lumark
