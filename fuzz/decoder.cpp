// Feeds arbitrary machine bytes to the message decoder on a map of a few dots, inside and outside a
// job: whatever the machine sends, the decoder must stay within the dot map, the done ring, the
// output buffer and its receive areas.
//
// Input: one byte of settings (bit 0: a job runs, bit 1: double density, bit 2: the device takes
// only a few bytes a write, bit 3: a failing driver read, bits 4..7: done entries already in the
// ring), then the bytes the machine sends.
#include <cstddef>
#include <cstdint>
#include <span>

#include "program/Program.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDriver.h"

namespace {

struct World {
  World() {
    program.state.MemPath = (platform.ProgramFolder() / "fuzz.mem").string();
    program.autosave.OpenJobFile();
  }
  lumark::testing::FakePlatform platform;
  lumark::testing::ScriptedDriver driver{&platform.clock()};
  lumark::Program program{platform, driver};
};

void Prepare(World& world, uint8_t settings) {
  lumark::State& s = world.program.state;
  world.driver.ClearRecord();
  world.driver.incoming.clear();
  world.driver.acceptPerSpan = (settings & 4) != 0 ? 5 : -1;
  world.driver.readStatus = (settings & 8) != 0 ? 4 : 0;
  s.LinkCode = 0;
  // Each input comes on a connection of its own, so that what one left to read off ends with it.
  s.DevHandle = s.DevHandle == INT32_MAX ? 1 : s.DevHandle + 1;
  s.W = 3;
  s.H = 2;
  s.Qualy = (settings & 2) != 0 ? 2 : 1;
  s.Tones = {255, 0, 17, 255, 1, 128, 0};
  s.Pending.assign(7, 3);
  s.JobState = settings & 1;
  s.SavedCount = 0;
  s.DoneCount = (settings >> 4) * 4;  // up to 60 of the 64 ring entries in use
  s.LinkStats = {};
  s.TargetX = 4;
  s.TargetY = 2;
  world.program.window.sketch.Reset(3, 2, 0xFFFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static World world;
  if (size == 0) return 0;
  const std::span<const uint8_t> input(data, size);
  Prepare(world, input[0]);
  world.driver.Send({input.begin() + 1, input.end()});
  world.program.decoder.IncomByte();
  // Whatever the decoder queued in answer goes out, as the next tick would send it.
  world.program.state.LinkCode = 0;
  world.driver.readStatus = 0;
  world.program.out.Flush(10000);
  return 0;
}
