#pragma once

#include <filesystem>

#include "link/CompositeDriver.h"
#include "link/SimDriver.h"
#include "program/Program.h"
#include "support/RealTimePlatform.h"

namespace lumark::testing {

// The program as it runs for the operator, on the wall clock, with the virtual machines of a real
// lumark-sim behind the same driver stack.
struct ProgramOnSim {
  explicit ProgramOnSim(const std::filesystem::path& sockets) : machines(sockets), driver({&machines}) {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
  }
  RealTimePlatform platform;
  SimDriver machines;
  CompositeDriver driver;
  Program program{platform, driver};
};

}  // namespace lumark::testing
