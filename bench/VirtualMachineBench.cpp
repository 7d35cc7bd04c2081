// How fast the virtual machine runs machine time: an hour of engraving traffic through the driver,
// as the program's write-out and decoder make it (blocks of commands, confirmations read with a
// 1 ms time-out), on the virtual clock.
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/VirtualBus.h"
#include "sim/VirtualBusDriver.h"
#include "support/MachineWire.h"

namespace {

namespace wire = lumark::testing::wire;

void BM_HourOfStrikesThroughTheDriver(benchmark::State& state) {
  constexpr int64_t kHourUs = 3'600'000'000;
  int64_t strikes = 0;
  for (auto _ : state) {
    sim::VirtualClock clock;
    sim::VirtualBus bus(clock);
    bus.Add(0);
    sim::VirtualBusDriver driver(bus);
    lumark::FtHandle h = 0;
    driver.FT_Open(0, &h);
    driver.FT_SetTimeouts(h, 1, 200);
    uint32_t n = 0;
    // Engraving times: 1.5 ms strike and return, 0.8 ms a step.
    const std::vector<uint8_t> setup = wire::Bytes(
        {wire::Register(0, 1500), wire::Register(1, 1500), wire::Register(2, 800), wire::Register(3, 800)});
    driver.FT_Write(h, setup, &n);
    std::vector<uint8_t> replies(16);
    uint16_t x = 0;
    std::vector<uint8_t> queued;
    while (clock.NowUs() < kHourUs) {
      // Rows of dots two units apart: four moves and strikes a block.
      for (int i = 0; i < 4; ++i, x = static_cast<uint16_t>((x + 2) % 4000)) {
        const auto move = wire::MoveXY(x, static_cast<uint16_t>(x / 400));
        queued.insert(queued.end(), move.begin(), move.end());
        queued.push_back(32);
      }
      driver.FT_Write(h, queued, &n);
      queued.erase(queued.begin(), queued.begin() + n);
      do {
        driver.FT_Read(h, replies, &n);
      } while (n > 0);
    }
    const sim::MachineCounters& c = bus.machine(0).Counters();
    if (c.checkErrors != 0) state.SkipWithError("the machine saw a broken stream");
    strikes += c.strikes;
  }
  state.counters["strikes"] =
      benchmark::Counter(static_cast<double>(strikes), benchmark::Counter::kAvgIterations);
  state.counters["machine_hours_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HourOfStrikesThroughTheDriver)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
