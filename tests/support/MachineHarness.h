#pragma once

#include <vector>

#include "program/Program.h"
#include "sim/VirtualBus.h"
#include "sim/VirtualBusDriver.h"
#include "support/FakePlatform.h"
#include "support/RecordingDriver.h"

namespace lumark::testing {

// A program on the fake platform that talks through the chip driver to virtual machines running on
// the platform's clock, with the window's 100 ms timer running the main tick, as a test starts it.
// Faults go through `bus` (Unplug, Plug, PowerCycle, Stall, Noise, FailProcessor, SetBusy); a port
// cycle is the program's own FT_CyclePort. `wire` records what the program wrote to which device.
struct MachineHarness {
  MachineHarness() {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
  }

  // A machine switched on now and plugged in at `index`.
  sim::Machine& AddMachine(int index = 0, sim::MachineOptions options = {}) {
    return bus.Add(index, options);
  }
  // The machine plugged in at `index`, run up to now.
  sim::Machine& machine(int index = 0) { return bus.machine(index); }
  const std::vector<sim::StrikeRecord>& Workpiece(int index = 0) { return machine(index).Workpiece(); }
  const sim::MachineCounters& Counters(int index = 0) { return machine(index).Counters(); }

  FakePlatform platform;
  sim::VirtualBus bus{platform.clock()};
  sim::VirtualBusDriver driver{bus};
  RecordingDriver wire{driver};
  Program program{platform, wire};
  State& state = program.state;
  WindowModel& window = program.window;
};

}  // namespace lumark::testing
