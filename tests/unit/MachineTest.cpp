#include "sim/Machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/MachineWire.h"

namespace sim {
namespace {

namespace wire = lumark::testing::wire;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kByte = Machine::kByteUs;
constexpr int64_t kSecond = 1'000'000;
// The run the firmware waits for after a rejected command.
const Bytes kResync{240, 240, 240, 240, 240, 240, 240, 240};

// Puts the bytes in (they must fit) and works everything off.
void Work(Machine& m, const Bytes& bytes) {
  ASSERT_EQ(m.Receive(bytes), bytes.size());
  for (int64_t next = m.NextEventUs(); next != Machine::kNever; next = m.NextEventUs())
    m.RunTo(next);
}

Bytes Output(Machine& m) {
  Bytes out(m.OutputWaiting());
  m.TakeOutput(out);
  return out;
}

struct CommandCase {
  std::string name;
  Bytes setup;
  Bytes command;
  int64_t executionUs;  // beyond decoding the command's bytes
  std::function<void(const Machine&)> effect;
  Bytes reply;
};

TEST(Machine, EachCommandsEffectAndDuration) {
  const std::vector<CommandCase> cases = {
      {"move X",
       wire::Bytes({wire::SetX(100), wire::Register(2, 1000)}),
       {16, 44, 1, 50},
       200 * 1000,
       [](const Machine& m) {
         EXPECT_EQ(m.X(), 300);
         EXPECT_EQ(m.Y(), 0);
         EXPECT_EQ(m.Counters().moves, 1);
         EXPECT_TRUE(m.DrivesOn());
       },
       {}},
      {"move Y",
       wire::Bytes({wire::SetY(50), wire::Register(3, 500)}),
       wire::MoveY(10),
       40 * 500,
       [](const Machine& m) {
         EXPECT_EQ(m.X(), 0);
         EXPECT_EQ(m.Y(), 10);
       },
       {}},
      {"move X and Y: the slower axis decides",
       wire::Bytes({wire::Register(2, 1000), wire::Register(3, 2000)}),
       {18, 44, 1, 200, 0, 250},
       200 * 2000,
       [](const Machine& m) {
         EXPECT_EQ(m.X(), 300);
         EXPECT_EQ(m.Y(), 200);
         EXPECT_EQ(m.Counters().moves, 1);
       },
       {}},
      {"set X takes the value without moving",
       {},
       wire::SetX(1234),
       0,
       [](const Machine& m) {
         EXPECT_EQ(m.X(), 1234);
         EXPECT_EQ(m.Counters().moves, 0);
         EXPECT_TRUE(m.DrivesOn());
       },
       {}},
      {"set Y", {}, wire::SetY(4321), 0, [](const Machine& m) { EXPECT_EQ(m.Y(), 4321); }, {}},
      {"offsets",
       {},
       {22, 83, 88},
       0,
       [](const Machine& m) {
         EXPECT_EQ(m.OffsetX(), 3);
         EXPECT_EQ(m.OffsetY(), 5);
         EXPECT_TRUE(m.DrivesOn());
       },
       {}},
      {"strike",
       wire::Bytes({wire::SetX(300), wire::SetY(200), wire::Register(0, 5000), wire::Register(1, 3000)}),
       {32},
       5000 + 3000,
       [](const Machine& m) {
         ASSERT_EQ(m.Workpiece().size(), 1u);
         EXPECT_EQ(m.Workpiece()[0].x, 300);
         EXPECT_EQ(m.Workpiece()[0].y, 200);
       },
       {101, 44, 1, 200, 0, 250}},
      {"pause", {}, {34, 175, 60}, 50'000, [](const Machine&) {}, {}},
      {"strike time",
       {},
       {64, 119, 236, 104},
       0,
       [](const Machine& m) { EXPECT_EQ(m.Register(0), 5000); },
       {}},
      {"return time",
       {},
       wire::Register(1, 3001),
       0,
       [](const Machine& m) { EXPECT_EQ(m.Register(1), 3001); },
       {}},
      {"X step",
       {},
       wire::Register(2, 3002),
       0,
       [](const Machine& m) { EXPECT_EQ(m.Register(2), 3002); },
       {}},
      {"Y step",
       {},
       wire::Register(3, 3003),
       0,
       [](const Machine& m) { EXPECT_EQ(m.Register(3), 3003); },
       {}},
      {"machine number", {}, {70, 3}, 0, [](const Machine& m) { EXPECT_EQ(m.Number(), 3); }, {}},
      {"coil on", {}, {81}, 0, [](const Machine& m) { EXPECT_TRUE(m.CoilOn()); }, {}},
      {"coil off", {81}, {80}, 0, [](const Machine& m) { EXPECT_FALSE(m.CoilOn()); }, {}},
      {"release", wire::SetX(0), {96}, 0, [](const Machine& m) { EXPECT_TRUE(m.DrivesOn()); }, {}},
      {"drives off", wire::SetX(0), {97}, 0, [](const Machine& m) { EXPECT_FALSE(m.DrivesOn()); }, {}},
      {"status request", {}, {144}, 0, [](const Machine&) {}, {100, 35, 6, 28, 55, 0, 0, 0, 0, 0, 255}},
      {"fillers and identification bytes",
       {},
       {0, 240, 241, 242, 243, 244, 245, 246, 247},
       0,
       [](const Machine& m) {
         EXPECT_EQ(m.Counters().checkErrors, 0);
         EXPECT_FALSE(m.DrivesOn());
       },
       {}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    Work(m, c.setup);
    Output(m);
    const int64_t busyBefore = m.Counters().busyUs;
    Work(m, c.command);
    EXPECT_EQ(m.Counters().busyUs - busyBefore,
              static_cast<int64_t>(c.command.size()) * kByte + c.executionUs);
    c.effect(m);
    EXPECT_EQ(Output(m), c.reply);
  }
}

TEST(Machine, IdentityReplyComesOnceTheWorkBeforeItIsDone) {
  Machine m(MachineOptions{.firmware = 54});
  const Bytes bytes = wire::Bytes({wire::MoveXY(16, 32), wire::Number(3), wire::StatusRequest()});
  ASSERT_EQ(m.Receive(bytes), bytes.size());
  // Six bytes of the move, two of the number, and the request's four fillers and 144 itself.
  const int64_t due = 13 * kByte + 32 * Machine::kPowerOnRegisters[3];
  EXPECT_EQ(m.RunUntilOutput(10 * kSecond), due);
  EXPECT_EQ(Output(m), (Bytes{100, 35, 6, 28, 54, 16, 0, 32, 0, 0, 3}));
}

TEST(Machine, BadInputAsksForResynchronisationAndParsingResumesAfterThe240s) {
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"wrong check byte", {16, 44, 1, 51}},
      {"byte that is no command", {99}},
      {"strike with return, which no firmware knows", {33}},
  };
  for (const auto& [name, bad] : cases) {
    SCOPED_TRACE(name);
    Machine m;
    // Until the run of 240s comes, even a status request and a move are dropped.
    Work(m, wire::Bytes({bad, {144}, wire::MoveX(5), kResync, {240, 240}, wire::SetX(7), {144}}));
    const Bytes out = Output(m);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 100);
    EXPECT_EQ(out[6], 7);  // X low byte in the identity reply
    EXPECT_EQ(m.Counters().checkErrors, 1);
    EXPECT_EQ(m.Counters().moves, 0);
  }
}

// Noise on the line to the machine: the command that was garbled and everything up to the 240s is
// lost, also a strike, and the firmware carries on in step after them.
TEST(Machine, GarbledCommandIsRejectedWithWhatFollowsUpToThe240s) {
  Machine m;
  Work(m, wire::SetX(4));
  m.GarbleNextCommand();
  Work(m, wire::Bytes({wire::Strike(), wire::MoveX(8), wire::Strike(), kResync, wire::Strike()}));
  EXPECT_EQ(Output(m), (Bytes{6, 101, 4, 0, 0, 0, 9}));
  EXPECT_EQ(m.Workpiece().size(), 1u);
  EXPECT_EQ(m.X(), 4);
  EXPECT_EQ(m.Counters().checkErrors, 1);
}

// After a garbled command the firmware waits for the host's run of 240s or for the identification
// sequence. A 240 among the data and check bytes of what follows, a run shorter than the host's, or
// a part of the identification does not end the wait: nothing is executed out of frame, and the
// firmware is in step again at the first byte behind what ended it.
TEST(Machine, OnlyTheHostsRunOrTheIdentificationEndsTheWaitAfterARejectedCommand) {
  const Bytes identification{242, 241, 247, 243, 243, 244, 240};
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"move X to 240, garbled, then a strike", wire::Bytes({{16, 240, 0, 245, 32}, kResync})},
      {"a strike, garbled, then a move to 61680, 61680 and a strike",
       wire::Bytes({{32, 18, 240, 240, 240, 240, 197, 32}, kResync})},
      {"seven 240s, then a strike", wire::Bytes({{32, 240, 240, 240, 240, 240, 240, 240, 32}, kResync})},
      {"the identification", wire::Bytes({{16, 240, 0, 245, 32}, identification})},
      {"a broken identification, then the identification",
       wire::Bytes({{32, 242, 241, 247, 243, 244, 240, 32}, identification})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Machine m;
    Work(m, wire::SetX(4));
    m.GarbleNextCommand();
    Work(m, wire::Bytes({bytes, wire::Strike()}));
    EXPECT_EQ(Output(m), (Bytes{6, 101, 4, 0, 0, 0, 9}));
    EXPECT_EQ(m.Counters().moves, 0);
    EXPECT_EQ(m.Counters().checkErrors, 1);
  }
}

TEST(Machine, FullBufferTakesOnlyWhatFitsAndALongMoveSaysKeepWaitingEverySecond) {
  Machine m;
  Work(m, wire::Register(2, 3000));
  const int64_t start = m.NowUs() + 4 * kByte;   // when the move's last byte has been decoded
  ASSERT_EQ(m.Receive(wire::MoveX(60000)), 4u);  // 60000 steps of 3 ms: three minutes
  m.RunTo(start);
  EXPECT_EQ(m.Receive(Bytes(300, 0)), 256u);
  EXPECT_EQ(m.Room(), 0u);

  std::vector<int64_t> notices;
  for (;;) {
    const int64_t t = m.RunUntilOutput(start + 200 * kSecond);
    if (m.OutputWaiting() == 0) break;
    ASSERT_EQ(Output(m), Bytes{7});
    notices.push_back(t - start);
  }
  ASSERT_EQ(notices.size(), 179u);
  for (std::size_t i = 0; i < notices.size(); ++i)
    ASSERT_EQ(notices[i], static_cast<int64_t>(i + 1) * kSecond);
  EXPECT_EQ(m.X(), 60000);
  EXPECT_EQ(m.BufferedIn(), 0u);

  // With one byte of room the host is not held up, and the machine says nothing.
  Machine roomy;
  Work(roomy, wire::Register(2, 3000));
  roomy.Receive(wire::MoveX(2000));
  roomy.RunTo(roomy.NowUs() + 4 * kByte);
  roomy.Receive(Bytes(255, 0));
  roomy.RunTo(roomy.NowUs() + 10 * kSecond);
  EXPECT_EQ(roomy.OutputWaiting(), 0u);
}

TEST(Machine, WorkpieceAndCounters) {
  Machine m;
  Work(m, wire::Bytes({wire::Offsets(3, 5), wire::SetX(300), wire::SetY(200), wire::Strike(), wire::Strike(),
                       wire::MoveX(310), wire::Strike()}));
  const MachineCounters& c = m.Counters();
  EXPECT_EQ(c.strikes, 3);
  EXPECT_EQ(c.doubleStrikes, 1);
  EXPECT_EQ(c.moves, 1);
  EXPECT_EQ(c.bytesIn, 3 + 4 + 4 + 1 + 1 + 4 + 1);
  EXPECT_EQ(c.checkErrors, 0);
  const int64_t strikeUs = Machine::kPowerOnRegisters[0] + Machine::kPowerOnRegisters[1];
  EXPECT_EQ(c.busyUs, c.bytesIn * kByte + 3 * strikeUs + 10 * Machine::kPowerOnRegisters[2]);
  EXPECT_EQ(c.starvedUs, 0);

  ASSERT_EQ(m.Workpiece().size(), 3u);
  const StrikeRecord& first = m.Workpiece()[0];
  EXPECT_EQ(first.x, 300);
  EXPECT_EQ(first.y, 200);
  EXPECT_EQ(first.offsetX, 3);
  EXPECT_EQ(first.offsetY, 5);
  EXPECT_EQ(first.timeUs, 12 * kByte + strikeUs);
  EXPECT_EQ(m.Workpiece()[2].x, 310);

  // Drives on with nothing to do is starved time; with the drives off it is not.
  m.RunTo(m.NowUs() + kSecond);
  EXPECT_EQ(m.Counters().starvedUs, kSecond);
  Work(m, {97});
  m.RunTo(m.NowUs() + kSecond);
  EXPECT_EQ(m.Counters().starvedUs, kSecond);
}

TEST(Machine, PowerCycleForgetsNumberPositionAndBuffersButNotTheWorkpiece) {
  Machine m;
  Work(m, wire::Bytes({wire::SetX(300), wire::Number(3), wire::Register(0, 5000), wire::Strike()}));
  m.Receive(wire::Bytes({wire::MoveX(9000), wire::Strike()}));
  m.RunTo(m.NowUs() + 100'000);
  m.InjectNoise(Bytes{1, 2, 3});
  m.PowerCycle();
  EXPECT_EQ(m.Number(), 255);
  EXPECT_EQ(m.X(), 0);
  EXPECT_EQ(m.Register(0), Machine::kPowerOnRegisters[0]);
  EXPECT_FALSE(m.DrivesOn());
  EXPECT_EQ(m.BufferedIn(), 0u);
  EXPECT_EQ(m.OutputWaiting(), 0u);
  EXPECT_EQ(m.Workpiece().size(), 1u);
  EXPECT_EQ(m.Counters().strikes, 1);

  Work(m, wire::StatusRequest());
  EXPECT_EQ(Output(m), (Bytes{100, 35, 6, 28, 55, 0, 0, 0, 0, 0, 255}));
}

TEST(Machine, StallFreezesTheFirmwareWithoutKeepWaitingNotices) {
  Machine m;
  Work(m, wire::Register(2, 1000));
  m.Receive(wire::MoveX(3000));  // three seconds
  const int64_t start = m.NowUs() + 4 * kByte;
  m.RunTo(start + 100'000);
  m.Receive(Bytes(256, 0));
  m.Stall(5 * kSecond);

  EXPECT_EQ(m.RunUntilOutput(start + 5'100'000), start + 5'100'000);
  EXPECT_EQ(m.OutputWaiting(), 0u);
  EXPECT_EQ(m.Room(), 0u);
  // The move goes on where it stood: a second of running is reached a second after the stall.
  EXPECT_EQ(m.RunUntilOutput(start + 20 * kSecond), start + 6 * kSecond);
  m.RunTo(start + 8 * kSecond - 1);
  EXPECT_NE(m.X(), 3000);
  m.RunTo(start + 8 * kSecond);
  EXPECT_EQ(m.X(), 3000);
}

TEST(Machine, ProcessorFailureSendsFourAndThenNothingUntilPowerCycle) {
  Machine m;
  Work(m, wire::SetX(5));
  m.FailProcessor();
  EXPECT_EQ(Output(m), Bytes{4});
  const Bytes more = wire::Bytes({wire::Strike(), wire::StatusRequest()});
  m.Receive(more);
  m.RunTo(m.NowUs() + 10 * kSecond);
  EXPECT_EQ(m.OutputWaiting(), 0u);
  EXPECT_EQ(m.BufferedIn(), more.size());
  EXPECT_EQ(m.Counters().strikes, 0);

  m.PowerCycle();
  Work(m, wire::StatusRequest());
  EXPECT_EQ(Output(m).size(), 11u);
}

}  // namespace
}  // namespace sim
