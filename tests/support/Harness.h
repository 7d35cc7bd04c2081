#pragma once

#include "program/Program.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDriver.h"

namespace lumark::testing {

// A program on the fake platform and a scripted chip driver, with the window's 100 ms timer running
// the main tick, as a test starts it.
struct Harness {
  Harness() {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
  }

  // The link of an opened machine: online, on device handle 1.
  void GoOnline() {
    state.LinkCode = 0;
    state.DevHandle = 1;
  }

  FakePlatform platform;
  ScriptedDriver driver{&platform.clock()};
  Program program{platform, driver};
  State& state = program.state;
  WindowModel& window = program.window;
};

}  // namespace lumark::testing
