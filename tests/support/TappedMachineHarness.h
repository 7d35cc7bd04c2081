#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/Program.h"
#include "sim/VirtualBus.h"
#include "sim/VirtualBusDriver.h"
#include "support/FakePlatform.h"
#include "support/WireTap.h"

namespace lumark::testing {

// A program on the fake platform and virtual machines on its clock, as MachineHarness has them, with
// a tap on the line that keeps every byte the program got out to the machines.
struct TappedMachineHarness {
  TappedMachineHarness() {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
  }

  sim::Machine& AddMachine(int index = 0, sim::MachineOptions options = {}) {
    return bus.Add(index, options);
  }
  sim::Machine& machine(int index = 0) { return bus.machine(index); }

  // The link as opening the machine at `index` leaves it: online under its device number, the
  // machine told that its carriage stands at the cursor, nothing on record of what it was sent.
  void Connect(int index = 0) {
    FtHandle handle = 0;
    ASSERT_EQ(driver.FT_Open(index, &handle), kFtOk);
    state.DevHandle = handle;
    state.DevOpen = 1;
    state.LinkCode = link_code::kOnline;
    state.MachineNo = static_cast<uint8_t>(index);
    program.carriage.SetPoint(state.Xcur, state.Ycur);
    program.commands.RefData(1);
    program.out.SendByte(-1, 10000);
  }

  // The bytes the program has got out since the last call.
  std::vector<uint8_t> TakeWritten() {
    std::vector<uint8_t> bytes;
    bytes.swap(tap.written);
    return bytes;
  }

  FakePlatform platform;
  sim::VirtualBus bus{platform.clock()};
  sim::VirtualBusDriver driver{bus};
  WireTap tap{driver};
  Program program{platform, tap};
  State& state = program.state;
  WindowModel& window = program.window;
};

}  // namespace lumark::testing
