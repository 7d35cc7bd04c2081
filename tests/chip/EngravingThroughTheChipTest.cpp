#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "chip/ChipRig.h"
#include "chipemu/ChipBus.h"
#include "link/CompositeDriver.h"
#include "link/ftdi/FtdiDriver.h"
#include "program/Program.h"
#include "sim/Machine.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"
#include "support/FakePlatform.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Dot;
using testing::Tally;

constexpr int32_t kW = 36;
constexpr int32_t kH = 24;
constexpr Tally kExact{0, 0, 0};

std::vector<uint8_t> Portrait() {
  return testing::ShadedPortrait(kW, kH);
}

// The program with its whole chip path, as on a workshop's computer: the list of drivers, the chip
// driver over the real libftdi1, the emulated bridge chip and the machine's firmware behind it, all
// on the program's virtual clock.
class ChipJob {
 public:
  explicit ChipJob(uint8_t latencyMs) : driver(testing::ClockOf(platform.clock()), latencyMs) {
    chip = bus.Plug(chipemu::ChipIdentity{}, side);
    program = std::make_unique<Program>(platform, drivers);
    platform.SetTimer([this] { program->tick.Timer_Timer(); });
    program->lifecycle.Form_Load();
    program->message.Hide();
  }
  ~ChipJob() { platform.SetTimer(nullptr); }

  State& state() { return program->state; }
  // The machine, run up to now.
  sim::Machine& Machine() {
    machine.RunTo(platform.clock().NowUs());
    return machine;
  }
  std::size_t Strikes() { return Machine().Workpiece().size(); }

  // The picture loaded, the machine selected in the machine list, the cursor at (5, 2).
  void Prepare() {
    const std::filesystem::path file = platform.ProgramFolder() / "picture.bmp";
    testing::WriteFile(file, Portrait());
    state().PicturePath = file.string();
    program->tick.Main();
    program->Click(N::Connect, 1);
    platform.RunFor(150);
    program->Click(N::SellB);
    state().Xcur = 5;
    state().Ycur = 2;
  }

  // "Старт"; returns when the job has ended.
  void Engrave() {
    platform.RunFor(150);
    startUs_ = platform.clock().NowUs();
    starvedAtStartUs_ = Machine().Counters().starvedUs;
    program->Click(N::Engrave, 0);
  }

  // The machine's starved time over the job, from the start to its last strike, as a share of the
  // time from its first strike to its last.
  double StarvedShare() {
    const auto& strikes = Machine().Workpiece();
    if (strikes.size() < 2) return 1;
    const int64_t starved = machine.Counters().starvedUs - starvedAtStartUs_;
    return static_cast<double>(starved) / static_cast<double>(strikes.back().timeUs - strikes.front().timeUs);
  }
  int64_t JobUs() { return platform.clock().NowUs() - startUs_; }

  std::vector<Dot> DotsToStrike() const {
    const State& s = program->state;
    std::vector<Dot> dots;
    for (int32_t y = 0; y < s.H; ++y)
      for (int32_t x = 0; x < s.W; ++x)
        if (s.Tones[static_cast<std::size_t>(x + y * s.W)] != 0) dots.push_back({x, y});
    return dots;
  }
  Tally TallyWorkpiece(const std::vector<Dot>& toStrike) {
    std::vector<testing::NeedlePoint> strikes;
    for (const sim::StrikeRecord& strike : Machine().Workpiece())
      strikes.push_back({strike.x, strike.y});
    return testing::TallyStrikes(strikes, toStrike);
  }

  testing::FakePlatform platform;
  sim::Machine machine{{}, platform.clock().NowUs()};
  testing::MachineSide side{machine};
  chipemu::ChipBus bus{platform.clock()};
  FtdiDriver driver;
  CompositeDriver drivers{{&driver}};
  std::unique_ptr<Program> program;
  int chip = -1;

 private:
  int64_t startUs_ = 0;
  int64_t starvedAtStartUs_ = 0;
};

// A job at the machine's own pace: every dot struck once, and the machine hardly ever waits for the
// program, although every confirmation it sends waits in the chip for the latency timer.
TEST(EngravingThroughTheChip, AJobIsExactAndKeepsTheMachineBusy) {
  for (const uint8_t latency : {uint8_t{16}, FtdiDriver::kLatencyMs}) {
    SCOPED_TRACE(static_cast<int>(latency));
    ChipJob job(latency);
    job.Prepare();
    ASSERT_EQ(job.state().LinkCode, link_code::kOnline);
    const std::vector<Dot> dots = job.DotsToStrike();
    ASSERT_GT(dots.size(), 300u);
    job.Engrave();

    EXPECT_EQ(job.program->window.message.text, "\r\rГравировка выполнена");
    EXPECT_EQ(job.TallyWorkpiece(dots), kExact);
    EXPECT_EQ(job.bus.chip(job.chip).settings().latencyMs, latency);
    std::printf("latency timer %d ms: %zu dots in %.1f s, machine starved %.3f %%\n", latency, dots.size(),
                static_cast<double>(job.JobUs()) / 1e6, 100 * job.StarvedShare());
    if (latency == FtdiDriver::kLatencyMs) {
      EXPECT_LT(job.StarvedShare(), 0.01);
    }
  }
}

// The cable is pulled in the middle of the job and plugged back two seconds later: the program
// finds the machine again and the job completes. What the chip held is lost with it and struck after
// the recovery; the dot under way when the cable went is finished by the machine on its own power,
// but its confirmation is lost, so it is struck again: that one dot twice, no other.
TEST(EngravingThroughTheChip, ACablePulledDuringAJobIsRecovered) {
  ChipJob job(FtdiDriver::kLatencyMs);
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
