#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "machine/ContourGeometry.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"
#include "support/MachineHarness.h"
#include "support/WireCommands.h"

namespace lumark {
namespace {

using testing::MachinePoint;
using testing::WireCommand;

// A move on the wire: its command byte and where it sends the carriage, in dots (Qualy 1).
struct Move {
  uint8_t code;
  int32_t x, y;
  friend bool operator==(const Move&, const Move&) = default;
};
using Moves = std::vector<Move>;

Moves MovesOf(const std::vector<uint8_t>& bytes) {
  Moves moves;
  const std::vector<MachinePoint> targets = testing::MoveTargets(bytes);
  for (const WireCommand& c : testing::ParseCommands(bytes)) {
    if (c.code < 16 || c.code > 18 || moves.size() == targets.size()) continue;
    const MachinePoint& target = targets[moves.size()];
    moves.push_back({c.code, target.x / 2, target.y / 2});
  }
  return moves;
}

std::vector<WalkPoint> PointsOf(const Moves& moves) {
  std::vector<WalkPoint> points;
  for (const Move& m : moves)
    points.push_back({m.x, m.y});
  return points;
}

// A virtual machine, a dot map and a walk: the carriage traces the picture with the needle idle and
// comes back to the start point.
struct WalkBench {
  WalkBench(int32_t W, int32_t H) {
    h.AddMachine(0);
    State& s = h.state;
    s.StepTimes = {400, 500, 900, 900, 1200, 1200};
    s.StrikeTimes = {4000, 2500, 400, 500};
    s.W = W;
    s.H = H;
    s.Tones.assign(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, 0);
    s.Pending.assign(s.Tones.size(), 0);
  }
  void Ink(int32_t x, int32_t y) { h.state.Tones[static_cast<std::size_t>(x + y * h.state.W)] = 255; }
  bool Inked(int32_t x, int32_t y) const {
    return h.state.Tones[static_cast<std::size_t>(x + y * h.state.W)] != 0;
  }
  // The cursor at the start point; no machine is connected yet.
  void StartAt(WalkPoint start) {
    h.state.Xcur = start.x;
    h.state.Ycur = start.y;
  }
  // Clicks the walk's button and returns its moves as the machine received them, once the machine
  // has worked them off. The walk connects the one machine there is, which takes its carriage to
  // stand at the cursor.
  Moves Walk(int16_t index) {
    h.wire.Clear();
    h.program.Click(ControlName::Command6, index);
    EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
    const std::vector<uint8_t> bytes = h.wire.WrittenTo(0);
    commands = testing::ParseCommands(bytes);
    EXPECT_TRUE(h.platform.RunUntil([&] { return !h.machine().Executing() && h.machine().BufferedIn() == 0; },
                                    120000));
    return MovesOf(bytes);
  }
  void ExpectBackWithTheDrivesOff(WalkPoint start) {
    EXPECT_EQ(h.machine().X(), 2 * start.x);
    EXPECT_EQ(h.machine().Y(), 2 * start.y);
    EXPECT_FALSE(h.machine().DrivesOn());
    EXPECT_TRUE(h.machine().Workpiece().empty());
    EXPECT_EQ(h.machine().Counters().checkErrors, 0);
    EXPECT_EQ(h.state.Xcur, start.x);
    EXPECT_EQ(h.state.Ycur, start.y);
    EXPECT_EQ(h.state.UiEnabled, kTrue);
    EXPECT_FALSE(h.window(ControlName::Can).enabled);
    ASSERT_GE(commands.size(), 3u);
    const std::vector<WireCommand> closing(commands.end() - 3, commands.end());
    EXPECT_EQ(closing, (std::vector<WireCommand>{{97, {}}, {0, {}}, {0, {}}}));
  }
  // The contour walk as planned from the dot map, in the moves the carriage gets: the first always
  // goes out (nothing is on record since the link came up); a move to where the carriage was last
  // sent does not.
  std::vector<WalkPoint> PlannedContour(WalkPoint start) const {
    const State& s = h.state;
    const ContourPlan plan = PlanContour(s.Tones, s.W, s.H, start, [] { return false; });
    std::vector<WalkPoint> moves;
    const auto record = [&](WalkPoint p) {
      if (moves.empty() || !(moves.back() == p)) moves.push_back(p);
    };
    WalkContour(plan.points, start, {record, [] { return false; }});
    return moves;
  }

  testing::MachineHarness h;
  std::vector<WireCommand> commands;
};

TEST(WalksOnTheMachine, PerimeterEntersAtTheNearestEdgeAndGoesOnceAround) {
  const struct {
    WalkPoint start;
    Moves moves;
  } cases[] = {
      // Nearest the left edge: in at (0, 50), round by bottom-left, bottom-right, top-right and
      // top-left, out at (0, 50). The second move back to the start sends nothing.
      {{10, 50},
       {{18, 10, 50},
        {16, 0, 50},
        {17, 0, 99},
        {16, 199, 99},
        {17, 199, 0},
        {16, 0, 0},
        {17, 0, 50},
        {16, 10, 50}}},
      // As far from the top as from the left: the top edge wins.
      {{20, 20},
       {{18, 20, 20},
        {17, 20, 0},
        {16, 0, 0},
        {17, 0, 99},
        {16, 199, 99},
        {17, 199, 0},
        {16, 20, 0},
        {17, 20, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.start.x << "," << c.start.y);
    WalkBench bench(200, 100);
    bench.StartAt(c.start);
    EXPECT_EQ(bench.Walk(0), c.moves);
    bench.ExpectBackWithTheDrivesOff(c.start);
    EXPECT_EQ(bench.h.state.StatusLine, "\rОперация выполнена");
  }
}

TEST(WalksOnTheMachine, PerimeterCancelledAfterTheFirstMoveGoesBackAndSwitchesOff) {
  WalkBench bench(200, 100);
  bench.StartAt({10, 50});
  // "Отмена" is pressed as soon as the walk offers it.
  bench.h.platform.OnYield([&] {
    Control& cancel = bench.h.window(ControlName::Can);
    if (!cancel.enabled) return false;
    cancel.enabled = false;
    return true;
  });
  EXPECT_EQ(bench.Walk(0), (Moves{{18, 10, 50}}));
  bench.ExpectBackWithTheDrivesOff({10, 50});
}

TEST(WalksOnTheMachine, ContourOfOneDotCirclesItsCell) {
  WalkBench bench(200, 200);
  bench.Ink(100, 100);
  const WalkPoint start{100, 150};
  bench.StartAt(start);
  const Moves moves = bench.Walk(1);
  EXPECT_EQ(PointsOf(moves), bench.PlannedContour(start));
  ASSERT_GT(moves.size(), 8u);
  // The sweep starts straight down from the dot, and no move enters its cell (dots 96..111).
  EXPECT_EQ(moves[1].x, 100);
  EXPECT_GE(moves[1].y, 112);
  for (const Move& m : moves)
    EXPECT_FALSE(m.x >= 96 && m.x < 112 && m.y >= 96 && m.y < 112) << m.x << "," << m.y;
  bench.ExpectBackWithTheDrivesOff(start);
}

TEST(WalksOnTheMachine, ContourWithNothingToTraceOnlyReturns) {
  const struct {
    const char* what;
    int32_t W, H;
    bool inkAtCentre;
    WalkPoint start;
  } cases[] = {
      {"start on the centre of the ink", 200, 200, true, {100, 100}},
      {"picture without ink", 200, 200, false, {50, 60}},
      {"empty dot map", 0, 0, false, {3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WalkBench bench(c.W, c.H);
    if (c.inkAtCentre) bench.Ink(100, 100);
    bench.StartAt(c.start);
    EXPECT_EQ(bench.Walk(1), (Moves{{18, c.start.x, c.start.y}}));
    bench.ExpectBackWithTheDrivesOff(c.start);
  }
}

// A disc with an L beside it, so that the outline has a hollow to bridge.
TEST(WalksOnTheMachine, ContourOfAPictureStaysOnItAndOffItsInk) {
  WalkBench bench(240, 200);
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 240; ++x) {
      const bool disc = (x - 150) * (x - 150) + (y - 100) * (y - 100) <= 50 * 50;
      const bool stem = x >= 30 && x <= 45 && y >= 40 && y <= 160;
      const bool foot = x >= 30 && x <= 95 && y >= 145 && y <= 160;
      if (disc || stem || foot) bench.Ink(x, y);
    }
  }
  const WalkPoint start{120, 199};
  bench.StartAt(start);
  const Moves moves = bench.Walk(1);
  EXPECT_EQ(PointsOf(moves), bench.PlannedContour(start));
  ASSERT_GT(moves.size(), 40u);
  for (std::size_t n = 0; n < moves.size(); ++n) {
    const Move& a = moves[n];
    ASSERT_TRUE(a.x >= 0 && a.x < 240 && a.y >= 0 && a.y < 200) << a.x << "," << a.y;
    if (n + 1 == moves.size()) break;
    // The carriage runs straight from one walk point to the next and never over an inked dot.
    const Move& b = moves[n + 1];
    for (int k = 0; k <= 32; ++k) {
      const auto x = static_cast<int32_t>(std::lround(a.x + (b.x - a.x) * k / 32.0));
      const auto y = static_cast<int32_t>(std::lround(a.y + (b.y - a.y) * k / 32.0));
      ASSERT_FALSE(bench.Inked(x, y))
          << "move " << n << ": " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    }
  }
  bench.ExpectBackWithTheDrivesOff(start);
}

// The window closed while the walk waits for the carriage to come back: the program lets go of the
// machine (its drives off, released) and ends from inside the wait.
TEST(WalksOnTheMachine, ClosingTheWindowDuringAWalkEndsTheProgram) {
  WalkBench bench(200, 100);
  bench.StartAt({10, 50});
  testing::MachineHarness& h = bench.h;
  bool duringTheWalk = false;
  h.platform.OnYield([&] {
    if (h.machine().Counters().moves < 3) return false;
    duringTheWalk = h.state.UiEnabled == kFalse && h.window(ControlName::Can).enabled;
    h.program.lifecycle.Form_QueryUnload();
    return true;
  });
  EXPECT_THROW(h.program.Click(ControlName::Command6, 0), testing::ProgramEnded);
  EXPECT_TRUE(h.platform.ended);
  EXPECT_TRUE(duringTheWalk);
  const std::vector<uint8_t> sent = h.wire.WrittenTo(0);
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(std::vector<uint8_t>(sent.end() - 7, sent.end()), (std::vector<uint8_t>{97, 0, 0, 0, 96, 97, 0}));
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
}

// Row by row the link is lost during the walk: pulled 1 s into it and plugged back a second later,
// while the machine is still on its way round. Once the machine is found again the walk sends the
// carriage back to where it began, so that "Старт" then starts there and the job's final return goes
// there too, not to where the broken walk left the carriage. The picture is a white square of 10 x 10
// dots in a black field of 400 x 300: a few seconds of walking at the default intervals.
TEST(WalksOnTheMachine, ALinkLostDuringAWalkIsWaitedOutAndTheCarriageComesBack) {
  const std::vector<uint8_t> picture = testing::Bmp24(400, 300, [](int32_t x, int32_t y) {
    const bool square = x >= 195 && x < 205 && y >= 145 && y < 155;
    return square ? testing::Bgr{255, 255, 255} : testing::Bgr{0, 0, 0};
  });
  for (const int16_t walk : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(walk == 0 ? "perimeter" : "contour");
    testing::EngravingHarness h;
    h.LoadPicture(picture);
    const std::vector<testing::Dot> dots = h.DotsToStrike();
    ASSERT_EQ(dots.size(), 100u);
    h.Connect();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.state().Xcur = 200;
    h.state().Ycur = 0;
    h.platform.RunFor(200);

    h.platform.After(1000, [&h] {
      sim::Machine& machine = h.bus.Unplug(0);
      h.platform.After(1000, [&h, &machine] { h.bus.Plug(machine, 0); });
    });
    const int64_t clickedMs = h.platform.clock().NowMs();
    h.program().Click(ControlName::Command6, walk);
    EXPECT_GT(h.platform.clock().NowMs() - clickedMs, 2000) << "the walk lasted until the carriage was back";
    h.platform.RunFor(10000);  // whatever is still to come of the recovery
    h.LetTheMachineFinish();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    EXPECT_EQ(h.state().LinkStats[0], 1) << "the link was found again once";
    EXPECT_EQ((testing::Dot{h.state().Xcur, h.state().Ycur}), (testing::Dot{200, 0}));
    EXPECT_EQ(h.machine().X(), 2 * 200);
    EXPECT_EQ(h.machine().Y(), 0);
    EXPECT_TRUE(h.state().StatusLine.ends_with("\rОперация выполнена")) << h.state().StatusLine;

    h.Engrave(0);
    EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");
    EXPECT_EQ(h.TallyWorkpiece(dots), (testing::Tally{0, 0, 0}));
    EXPECT_EQ(h.machine().X(), 2 * 200) << "the job came back to the start point";
    EXPECT_EQ(h.machine().Y(), 0);
  }
}

// A walk that cannot bring the carriage back ends with its position lost, as a job tells it, instead
// of being reported done by a machine that is "на связи": a machine switched off and on during it
// counts its carriage afresh, and one whose link search the operator gave up is not back to be sent.
// The machine is let go of either way.
TEST(WalksOnTheMachine, AWalkThatCannotBringTheCarriageBackEndsWithItsPositionLost) {
  using Fault = std::function<void(testing::MachineHarness&)>;
  const Fault powerCycle = [](testing::MachineHarness& h) { h.bus.PowerCycle(0); };
  const Fault searchGivenUp = [](testing::MachineHarness& h) {
    h.bus.Unplug(0);
    h.platform.OnYield([&h] {
      if (!h.state.Link.Searching()) return false;
      h.platform.After(2000, [&h] { h.program.Click(ControlName::SellB); });  // "Выбрать"
      return true;
    });
  };
  const struct {
    const char* what;
    int16_t walk;
    int64_t movesBefore;  // the fault comes once the machine has made this many moves
    Fault fault;
    bool machinePlugged;
  } cases[] = {
      {"perimeter, switched off and on", 0, 3, powerCycle, true},
      {"contour, switched off and on", 1, 20, powerCycle, true},
      {"contour, the search given up", 1, 20, searchGivenUp, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WalkBench bench(240, 200);
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 240; ++x)
        if ((x - 150) * (x - 150) + (y - 100) * (y - 100) <= 50 * 50) bench.Ink(x, y);
    bench.StartAt({120, 199});
    testing::MachineHarness& h = bench.h;
    h.platform.OnYield([&h, &c] {
      if (h.machine().Counters().moves < c.movesBefore) return false;
      c.fault(h);
      return true;
    });
    const int64_t clickedMs = h.platform.clock().NowMs();
    h.program.Click(ControlName::Command6, c.walk);
    EXPECT_LT(h.platform.clock().NowMs() - clickedMs, 5000);
    EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
    EXPECT_TRUE(h.state.StatusLine.ends_with("\rОшибка")) << h.state.StatusLine;
    EXPECT_TRUE(h.window.message.visible);
    EXPECT_EQ(h.window.message.text,
              "Станок потерял позицию каретки (он был выключен или перезапущен).\r"
              "Обход остановлен. Выберите станок и совместите каретку.");
    EXPECT_FALSE(h.window(ControlName::Can).enabled);
    EXPECT_EQ(h.state.UiEnabled, kTrue);
    h.platform.RunFor(200);
    EXPECT_TRUE(h.program.tick.StatusText().starts_with("Станок: не выбран"));
    if (!c.machinePlugged) continue;
    // The machine let go of holds its carriage no more.
    EXPECT_TRUE(h.platform.RunUntil([&h] { return !h.machine().Executing(); }, 20000));
    EXPECT_FALSE(h.machine().DrivesOn());
  }
}

}  // namespace
}  // namespace lumark
