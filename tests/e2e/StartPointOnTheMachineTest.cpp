#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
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

// "Переместить" to the far corner of a large picture, about eight seconds of carriage travel at the
// default walking intervals, and what ends the program's wait for the carriage to get there. The
// window stays alive throughout, so a close ends the program at once; a machine switched off and on
// under the move (it lost the question with its bridge chip's buffer) is found out within about a
// second; a link lost and found again is waited out and the move sent once more.
TEST_F(StartPointOnTheMachine, TheWaitForTheFarCornerEnds) {
  constexpr char kLost[] =
      "Станок потерял позицию каретки (он был выключен или перезапущен).\r"
      "Операция остановлена. Выберите станок и совместите каретку.";
  const struct {
    const char* what;
    std::function<void(testing::MachineHarness&)> during;
    bool programEnds;
    int64_t endsBeforeMs;  // from the click on
    bool online;
    const char* outcome;  // the end of the status text
    const char* message;  // "" when none is shown
  } cases[] = {
      {"switched off and on 0.25 s into the move",
       [](testing::MachineHarness& m) { m.platform.After(250, [&m] { m.bus.PowerCycle(0); }); }, false, 1500,
       false, "\rОшибка", kLost},
      {"switched off and on twice",
       [](testing::MachineHarness& m) {
         m.platform.After(250, [&m] { m.bus.PowerCycle(0); });
         m.platform.After(600, [&m] { m.bus.PowerCycle(0); });
       },
       false, 1500, false, "\rОшибка", kLost},
      {"the window closed 2 s in",
       [](testing::MachineHarness& m) {
         m.platform.After(2000, [&m] { m.program.lifecycle.Form_QueryUnload(); });
       },
       true, 2100, false, "", ""},
      {"\"Отмена\" 2 s in",
       [](testing::MachineHarness& m) { m.platform.After(2000, [&m] { m.program.Click(N::Can); }); }, false,
       2100, true, "\rОперация выполнена", ""},
      {"unplugged 1 s in and plugged back 2 s later",
       [](testing::MachineHarness& m) {
         m.platform.After(1000, [&m] {
           sim::Machine& machine = m.bus.Unplug(0);
           m.platform.After(2000, [&m, &machine] { m.bus.Plug(machine, 0); });
         });
       },
       false, 12000, true, "\rОперация выполнена", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MachineHarness m;
    m.AddMachine(0);
    m.program.lifecycle.Form_Load();
    m.program.message.Hide();
    State& s = m.state;
    s.W = 2000;
    s.H = 1000;
    s.Tones.assign(2000 * 1000 + 1, 0);
    s.Pending.assign(s.Tones.size(), 0);
    s.MemPath = (m.platform.ProgramFolder() / "21.12.2026 1-49-37.mem").string();
    m.program.Click(N::Pos, 0);  // "Позиция": the machine is connected, its carriage declared at (0, 0)
    ASSERT_EQ(s.LinkCode, link_code::kOnline);
    m.window(N::PhLog).value = 1;
    m.program.Click(N::PhLog);
    m.platform.RunFor(200);

    c.during(m);
    const int64_t clickedMs = m.platform.clock().NowMs();
    bool ended = false;
    try {
      m.program.Click(N::Pos, 8);
    } catch (const testing::ProgramEnded&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.programEnds);
    EXPECT_LT(m.platform.clock().NowMs() - clickedMs, c.endsBeforeMs);
    if (c.programEnds) continue;
    EXPECT_EQ(s.LinkCode == link_code::kOnline, c.online);
    EXPECT_TRUE(s.StatusLine.ends_with(c.outcome)) << s.StatusLine;
    EXPECT_EQ(m.window.message.visible ? m.window.message.text : "", c.message);
    EXPECT_FALSE(m.window(N::Can).enabled);
    EXPECT_EQ(s.UiEnabled, kTrue);
    // The carriage is at the corner, or (switched off and on) nobody claims it is.
    std::ifstream saved(s.MemPath, std::ios::binary);
    EXPECT_EQ(saved.is_open(), c.online);
    if (!c.online) {
      // Let go of, the machine holds its carriage no more.
      EXPECT_TRUE(m.platform.RunUntil([&] { return !m.machine().Executing(); }, 20000));
      EXPECT_FALSE(m.machine().DrivesOn());
      continue;
    }
    EXPECT_TRUE(m.platform.RunUntil([&] { return !m.machine().Executing(); }, 20000));
    EXPECT_EQ(m.machine().X(), 2 * 1999);
    EXPECT_EQ(m.machine().Y(), 2 * 999);
  }
}

}  // namespace
}  // namespace lumark
