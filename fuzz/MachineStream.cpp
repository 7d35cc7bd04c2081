// The firmware model under any byte stream, any timing and any fault: it must not crash, and its
// books must balance (busy and starved time never exceed the time that passed, every strike is on
// the workpiece, the receive buffer never overflows).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sim/Machine.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Machine m(sim::MachineOptions{.firmware = 55, .bufferBytes = 64});
  std::span<const uint8_t> input(data, size);
  uint8_t out[32];
  while (!input.empty()) {
    const uint8_t control = input[0];
    input = input.subspan(1);
    const int64_t amount = control >> 2;
    switch (control & 3) {
      case 0: {  // the host writes up to `amount` + 1 bytes
        const auto bytes = input.first(std::min(input.size(), static_cast<std::size_t>(amount + 1)));
        const std::size_t room = m.Room();
        Require(m.Receive(bytes) == std::min(room, bytes.size()));
        input = input.subspan(bytes.size());
        break;
      }
      case 1:  // time passes, up to about 64 s
        m.RunTo(m.NowUs() + amount * amount * 16'000);
        break;
      case 2:  // the host reads
        m.RunUntilOutput(m.NowUs() + amount * 1000);
        m.TakeOutput(out);
        break;
      default:  // a fault now and then
        switch (amount % 16) {
          case 0:
            m.PowerCycle();
            break;
          case 1:
            m.Stall(amount * 10'000);
            break;
          case 2:
            m.FailProcessor();
            break;
          case 3:
            m.PurgeReceive();
            break;
          default:
            break;
        }
        break;
    }
    Require(m.BufferedIn() <= 64);
    const sim::MachineCounters& c = m.Counters();
    Require(c.busyUs >= 0 && c.starvedUs >= 0 && c.busyUs + c.starvedUs <= m.NowUs());
    Require(c.strikes == static_cast<int64_t>(m.Workpiece().size()));
    Require(c.doubleStrikes <= c.strikes);
  }
  return 0;
}
