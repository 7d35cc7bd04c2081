#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "chip/ChipRig.h"
#include "chipemu/ChipBus.h"
#include "chipemu/SerialSide.h"
#include "chipemu/UartSide.h"
#include "link/CompositeDriver.h"
#include "link/ftdi/FtdiDriver.h"
#include "program/Program.h"
#include "sim/Machine.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"
#include "support/FakePlatform.h"

namespace lumark::testing {

// The program with its whole chip path, as on a workshop's computer: the list of drivers, the chip
// driver over the real libftdi1, the emulated bridge chip of the given kind and the machine's
// firmware behind it, all on the program's virtual clock.
class ChipJob {
 public:
  static constexpr int32_t kW = 36;
  static constexpr int32_t kH = 24;

  explicit ChipJob(ChipKind kind, uint8_t latencyMs = FtdiDriver::kLatencyMs, FtdiLine line = {})
      : driver(ClockOf(platform.clock()), latencyMs, line), kind_(kind) {
    chip = bus.Plug(IdentityOf(kind), Front());
    program = std::make_unique<Program>(platform, drivers);
    platform.SetTimer([this] { program->tick.Timer_Timer(); });
    program->lifecycle.Form_Load();
    program->message.Hide();
  }
  ~ChipJob() { platform.SetTimer(nullptr); }
  ChipJob(const ChipJob&) = delete;
  ChipJob& operator=(const ChipJob&) = delete;

  State& state() { return program->state; }
  // What the chip's serial side is: the machine itself, or the UART and the machine behind it.
  chipemu::SerialSide& Front() {
    if (kind_ == ChipKind::Uart) return uart;
    return side;
  }
  // The machine, with the chip's serial side run up to now.
  sim::Machine& Machine() {
    Front().RunTo(platform.clock().NowUs());
    return machine;
  }
  std::size_t Strikes() { return Machine().Workpiece().size(); }

  // The picture loaded, the machine selected in the machine list, the cursor at (5, 2).
  void Prepare() {
    const std::filesystem::path file = platform.ProgramFolder() / "picture.bmp";
    WriteFile(file, ShadedPortrait(kW, kH));
    state().PicturePath = file.string();
    program->tick.Main();
    SelectMachine();
    state().Xcur = 5;
    state().Ycur = 2;
  }
  // The machine chosen on the machine list.
  void SelectMachine() {
    program->Click(ControlName::Connect, 1);
    platform.RunFor(150);
    program->Click(ControlName::SellB);
  }

  // "Старт"; returns when the job has ended.
  void Engrave() {
    platform.RunFor(150);
    startUs_ = platform.clock().NowUs();
    starvedAtStartUs_ = Machine().Counters().starvedUs;
    program->Click(ControlName::Engrave, 0);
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
    std::vector<NeedlePoint> strikes;
    for (const sim::StrikeRecord& strike : Machine().Workpiece())
      strikes.push_back({strike.x, strike.y});
    return TallyStrikes(strikes, toStrike);
  }

  FakePlatform platform;
  sim::Machine machine{{}, platform.clock().NowUs()};
  MachineSide side{machine};
  chipemu::UartSide uart{side, platform.clock().NowUs()};
  chipemu::ChipBus bus{platform.clock()};
  FtdiDriver driver;
  CompositeDriver drivers{{&driver}};
  std::unique_ptr<Program> program;
  int chip = -1;

 private:
  ChipKind kind_;
  int64_t startUs_ = 0;
  int64_t starvedAtStartUs_ = 0;
};

}  // namespace lumark::testing
