#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/MachineHarness.h"

namespace lumark {
namespace {

using N = ControlName;

// Placing a 200 x 100 picture with the one machine on the bus: the first preset connects it.
struct StartPointOnTheMachine : ::testing::Test {
  void SetUp() override {
    h.AddMachine(0);
    h.program.lifecycle.Form_Load();
    State& s = h.state;
    s.W = 200;
    s.H = 100;
    s.Tones.assign(200 * 100 + 1, 0);
    s.Pending.assign(200 * 100 + 1, 0);
    s.MemPath = (h.platform.ProgramFolder() / "21.12.2026 1-49-37.mem").string();
  }
  // The cursor as the autosave file holds it.
  WalkPoint SavedCursor() const {
    std::ifstream in(h.state.MemPath, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() < 20) return {-1, -1};
    const auto at = [&](std::size_t offset) {
      return static_cast<int32_t>(file[offset] | file[offset + 1] << 8 | file[offset + 2] << 16 |
                                  file[offset + 3] << 24);
    };
    return {at(12), at(16)};
  }
  testing::MachineHarness h;
};

TEST_F(StartPointOnTheMachine, DrivenAndDeclaredPoints) {
  h.window(N::PhLog).value = 1;
  h.program.Click(N::PhLog);
  h.program.Click(N::Pos, 8);
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  // The operation waited for the machine: the carriage stands at the bottom-right dot.
  EXPECT_EQ(h.machine().X(), 2 * 199);
  EXPECT_EQ(h.machine().Y(), 2 * 99);
  EXPECT_EQ((WalkPoint{h.state.Xcur, h.state.Ycur}), (WalkPoint{199, 99}));
  EXPECT_EQ(SavedCursor(), (WalkPoint{199, 99}));

  h.platform.RunFor(200);  // the controls come back with the next tick
  h.program.MouseDown(N::Lp, 1, 0, 50, 25);
  EXPECT_EQ(h.machine().X(), 100);
  EXPECT_EQ(h.machine().Y(), 50);
  EXPECT_EQ(SavedCursor(), (WalkPoint{50, 25}));

  // Declared: the machine takes its carriage to stand at (10, 10) without moving it.
  const int64_t moves = h.machine().Counters().moves;
  h.program.MouseDown(N::Lp, 1, 2, 10, 10);
  h.platform.RunFor(200);
  EXPECT_EQ(h.machine().X(), 20);
  EXPECT_EQ(h.machine().Y(), 20);
  EXPECT_EQ(h.machine().Counters().moves, moves);
  EXPECT_EQ(SavedCursor(), (WalkPoint{50, 25}));
  // No operation closes a declaration: the drives stay on and hold the carriage there.
  EXPECT_TRUE(h.machine().DrivesOn());
}

}  // namespace
}  // namespace lumark
