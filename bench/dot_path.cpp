// The program's own cost per struck dot on the way from a carriage move to the driver: MoveTo, the
// move and strike commands, the output buffer, and the main tick that every complete write-out runs.
// The driver takes every byte at once and has nothing to read, so only the program's work is timed.
// A read with nothing to read waits out its time-out on the virtual clock, as a real driver does, so
// that the machine list of the start finds no machine answering and gives up.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "program/Program.h"
#include "support/FakePlatform.h"

namespace {

using lumark::FtHandle;
using lumark::FtStatus;

class TakesEverythingDriver : public lumark::UsbDriver {
 public:
  explicit TakesEverythingDriver(sim::VirtualClock& clock) : clock_(clock) {}
  bool Available() override { return true; }
  FtStatus FT_Open(int32_t, FtHandle* handle) override {
    *handle = 1;
    return 0;
  }
  FtStatus FT_Close(FtHandle) override { return 0; }
  FtStatus FT_Read(FtHandle, std::span<uint8_t>, uint32_t* bytesRead) override {
    *bytesRead = 0;
    clock_.AdvanceUs(int64_t{readTimeoutMs_} * 1000);
    return 0;
  }
  FtStatus FT_Write(FtHandle, std::span<const uint8_t> data, uint32_t* bytesWritten) override {
    *bytesWritten = static_cast<uint32_t>(data.size());
    bytes += data.size();
    ++writes;
    return 0;
  }
  FtStatus FT_ResetDevice(FtHandle) override { return 0; }
  FtStatus FT_Purge(FtHandle, uint32_t) override { return 0; }
  FtStatus FT_CyclePort(FtHandle) override { return 0; }
  FtStatus FT_SetTimeouts(FtHandle, uint32_t readTimeoutMs, uint32_t) override {
    readTimeoutMs_ = readTimeoutMs;
    return 0;
  }

  uint64_t bytes = 0;
  uint64_t writes = 0;

 private:
  sim::VirtualClock& clock_;
  uint32_t readTimeoutMs_ = 0;
};

// An online program on a 600 x 400 map of dots to strike, with the engraving step intervals.
struct DotPath {
  static constexpr int32_t kW = 600;
  static constexpr int32_t kH = 400;

  DotPath() {
    program.lifecycle.Form_Load();
    lumark::State& s = program.state;
    s.W = kW;
    s.H = kH;
    s.Tones.assign(kW * kH + 1, 255);
    s.Pending.assign(kW * kH + 1, 3);
    s.LinkCode = 0;
    s.DevHandle = 1;
    s.StepTimes = {1000, 1000, 800, 800, 2000, 2000};
    s.StrikeTimes = {5000, 3000, 800, 800};
    s.StepMode = 1;
    program.commands.RefData(lumark::Timings::Now);
  }

  void Report(benchmark::State& bench) {
    program.out.Flush(10000);
    const auto dots = static_cast<double>(bench.iterations());
    bench.counters["bytes/dot"] = benchmark::Counter(static_cast<double>(driver.bytes) / dots);
    bench.counters["writes/dot"] = benchmark::Counter(static_cast<double>(driver.writes) / dots);
    if (program.state.LinkCode != 0) bench.SkipWithError("the link failed");
  }

  lumark::testing::FakePlatform platform;
  TakesEverythingDriver driver{platform.clock()};
  lumark::Program program{platform, driver};
};

// Rows in a serpentine, as the printer order strikes them: one axis moves per dot.
void BM_StruckDotAlongARow(benchmark::State& bench) {
  DotPath path;
  int32_t x = 0;
  int32_t y = 0;
  int32_t dx = 1;
  for (auto _ : bench) {
    path.program.carriage.MoveTo(x, y, lumark::Strike::Yes);
    x += dx;
    if (x < 0 || x >= DotPath::kW) {
      dx = -dx;
      x += dx;
      y = (y + 1) % DotPath::kH;
    }
  }
  path.Report(bench);
}
BENCHMARK(BM_StruckDotAlongARow);

// A zigzag where both axes move for every dot: the longest move command.
void BM_StruckDotDiagonally(benchmark::State& bench) {
  DotPath path;
  int32_t x = 0;
  for (auto _ : bench) {
    path.program.carriage.MoveTo(x, x % 2, lumark::Strike::Yes);
    x = (x + 1) % DotPath::kW;
  }
  path.Report(bench);
}
BENCHMARK(BM_StruckDotDiagonally);

}  // namespace

BENCHMARK_MAIN();
