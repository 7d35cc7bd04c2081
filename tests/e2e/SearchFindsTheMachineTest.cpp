#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job/DotStrike.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"
#include "support/MachineHarness.h"

namespace lumark {
namespace {

using N = ControlName;
namespace fs = std::filesystem;

constexpr char kPositionLost[] = "Станок потерял позицию каретки (он был выключен или перезапущен).";
constexpr std::array<uint8_t, 7> kIdentification{242, 241, 247, 243, 243, 244, 240};
constexpr std::array<uint8_t, 7> kStatusRequest{0, 0, 0, 0, 144, 0, 0};

// Whether `bytes` are questions only: the identification sequence and the status request, each
// whole, in any order.
bool OnlyQuestions(const std::vector<uint8_t>& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += 7) {
    if (bytes.size() - at < 7) return false;
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    if (!std::equal(kIdentification.begin(), kIdentification.end(), from) &&
        !std::equal(kStatusRequest.begin(), kStatusRequest.end(), from))
      return false;
  }
  return true;
}

// The test panel with the job's machine at device index 0 and another machine standing by at 1, as
// the workshop has them (lumark-sim --count 2): the program started, the machine at 0 selected. The
// machine standing by may have been given a number of its own (by another program).
class TwoMachines {
 public:
  explicit TwoMachines(bool standbyNumbered) {
    h.AddMachine(0);
    h.AddMachine(1);
    if (standbyNumbered) {
      const std::array<uint8_t, 6> number{0, 0, 0, 0, 70, 1};
      h.bus.machine(1).Receive(number);
    }
    h.program.lifecycle.Form_Load();
    h.program.message.Hide();
    h.program.Click(N::Connect, 1);
    h.platform.RunFor(150);
    h.program.message.Hide();  // "several devices": the first row is selected
    h.program.Click(N::SellB);
    h.program.Click(N::VtestEn, 1);
    h.platform.RunFor(200);
  }
  bool Searching() const { return h.state.Link.Searching(); }
  // Lets the machine work off what it was sent, and the controls come back.
  void Settle() {
    h.platform.RunUntil([&] { return !h.machine(0).Executing() && h.machine(0).BufferedIn() == 0; }, 60000);
    h.platform.RunFor(300);
  }

  testing::MachineHarness h;
};

// The strike generator runs when the cable is pulled, a second in; the machine is plugged back two
// seconds later. Whatever an earlier test left it in, the search finds it: by its number when it
// kept it, and as a machine that lost its position when it has none (switched off and on since it
// was given one), which is then not taken on, nothing but questions being sent to it. The machine
// standing by, with a number of its own or none, gets questions only, and is never taken for it.
TEST(SearchAfterATest, FindsTheMachineWhateverTheTestLeftItIn) {
  enum class Left { InStep, Reset, InTheMiddleOfACommand };
  const struct {
    const char* what;
    Left left;
    bool standbyNumbered;
    int backAt;  // the device index the machine is plugged back at
  } cases[] = {
      {"switched off and on after a motor stage step", Left::Reset, false, 0},
      {"switched off and on after a motor stage step, back at another port", Left::Reset, false, 2},
      {"switched off and on, the machine standing by numbered, back at another port", Left::Reset, true, 2},
      {"a move cut by the cable", Left::InTheMiddleOfACommand, false, 0},
      {"a test that left it in step", Left::InStep, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoMachines run(c.standbyNumbered);
    testing::MachineHarness& h = run.h;
    ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
    ASSERT_EQ(h.machine(0).Number(), 0);
    // The stage step asks who the machine is at its end; a machine switched off and on after it is
    // noticed by nothing until it is asked again.
    h.program.Click(N::TestMotors, 1);
    run.Settle();
    if (c.left == Left::Reset) h.bus.PowerCycle(0);
    run.Settle();
    const uint8_t standbyNumber = h.machine(1).Number();

    h.wire.Clear();
    sim::Machine* unplugged = nullptr;
    int64_t pluggedAtMs = -1;
    std::size_t strikesAtPlug = 0;
    std::size_t writtenBeforeThePlug = 0;
    int64_t searchEndedAtMs = -1;
    std::vector<uint8_t> toTheOther, toTheMachine;  // in the search
    h.platform.After(1000, [&] {
      if (c.left == Left::InTheMiddleOfACommand) {
        // The firmware had begun to decode a move when what the chip held behind it was lost.
        h.bus.machine(0).PurgeReceive();
        const std::array<uint8_t, 3> moveBegun{18, 10, 0};
        h.bus.machine(0).Receive(moveBegun);
        h.platform.clock().AdvanceUs(100'000);  // the strike under way ends, the move is begun
      }
      unplugged = &h.bus.Unplug(0);
      h.platform.After(2000, [&] {
        h.bus.Plug(*unplugged, c.backAt);
        pluggedAtMs = h.platform.clock().NowMs();
        strikesAtPlug = unplugged->Workpiece().size();
        writtenBeforeThePlug = h.wire.WrittenTo(c.backAt).size();
      });
    });
    // The search's end, as the operator sees it; a generator that goes on with the machine found is
    // stopped there with "Отмена". However the search goes, the test ends: after half a minute the
    // operator gives it up.
    h.platform.OnYield([&] {
      if (h.state.LinkStats[0] == 0 || run.Searching()) return false;
      searchEndedAtMs = h.platform.clock().NowMs();
      toTheOther = h.wire.WrittenTo(1);
      toTheMachine = h.wire.WrittenTo(c.backAt);
      toTheMachine.erase(toTheMachine.begin(),
                         toTheMachine.begin() + static_cast<std::ptrdiff_t>(writtenBeforeThePlug));
      h.window(N::Can).enabled = false;
      return true;
    });
    h.platform.After(30000, [&] {
      if (h.state.Link.Searching()) h.program.Click(N::SellB);
    });
    h.program.Click(N::generator);
    h.platform.RunUntil([&] { return searchEndedAtMs >= 0; }, 40000);
    h.platform.RunFor(500);
    const std::size_t strikesAtTheEnd = unplugged->Workpiece().size();
    h.platform.RunFor(2000);

    ASSERT_NE(unplugged, nullptr);
    ASSERT_GE(pluggedAtMs, 0);
    ASSERT_EQ(h.state.Link.Searches(), 1);
    ASSERT_GE(searchEndedAtMs, pluggedAtMs);
    EXPECT_FALSE(run.Searching()) << h.window(N::Recontext).caption;
    EXPECT_LT(searchEndedAtMs - pluggedAtMs, 1000) << "found within moments of the plug";
    if (c.left == Left::Reset) {
      EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
      EXPECT_TRUE(h.window.message.visible);
      EXPECT_NE(h.window.message.text.find(kPositionLost), std::string::npos) << h.window.message.text;
      EXPECT_EQ(unplugged->Number(), 255) << "not taken on";
      EXPECT_EQ(unplugged->Workpiece().size(), strikesAtPlug) << "nothing struck in the new count";
      EXPECT_TRUE(OnlyQuestions(toTheMachine));
    } else {
      EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
      EXPECT_EQ(unplugged->Number(), c.backAt);
      EXPECT_EQ(h.state.MachineNo, c.backAt);
    }
    EXPECT_EQ(unplugged->Workpiece().size(), strikesAtTheEnd) << "nothing struck after the operation ended";
    EXPECT_TRUE(OnlyQuestions(toTheOther));
    EXPECT_EQ(h.machine(1).Number(), standbyNumber);
    EXPECT_TRUE(h.machine(1).Workpiece().empty());
    EXPECT_EQ(h.machine(1).Counters().moves, 0);
  }
}

// The machine stays away: a machine standing by, with a number of its own or none, is never taken
// for it, and the search goes on until the operator gives it up.
TEST(SearchAfterATest, TheMachineStandingByIsNeverTakenForTheLostOne) {
  for (const bool standbyNumbered : {false, true}) {
    SCOPED_TRACE(standbyNumbered ? "the machine standing by has a number" : "it has none");
    TwoMachines run(standbyNumbered);
    testing::MachineHarness& h = run.h;
    ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
    const uint8_t standbyNumber = h.machine(1).Number();
    h.wire.Clear();
    h.bus.PowerCycle(0);
    h.bus.Unplug(0);
    bool searchingAt20s = false;
    h.platform.After(20000, [&] {
      searchingAt20s = run.Searching();
      h.program.Click(N::SellB);
    });
    h.platform.RunFor(21000);

    EXPECT_TRUE(searchingAt20s);
    EXPECT_FALSE(run.Searching());
    EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
    EXPECT_TRUE(OnlyQuestions(h.wire.WrittenTo(1)));
    EXPECT_EQ(h.machine(1).Number(), standbyNumber);
    EXPECT_EQ(h.machine(1).Counters().moves, 0);
  }
}

// A job's machine unplugged, switched off and on while it is away, and plugged back: the search
// finds it, and the job stops for the operator to align the carriage as it does when the machine
// shows its lost number in the job, with its file kept; nothing is struck in the machine's new
// count.
TEST(SearchInAJob, AMachineBackResetStopsTheJobForALostPosition) {
  testing::EngravingHarness h;
  h.LoadPicture(testing::ShadedPortrait(60, 40));
  h.Connect();
  ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
  const std::string file = h.state().MemPath;
  sim::Machine* unplugged = nullptr;
  std::size_t strikesAtUnplug = 0;
  h.platform.OnYield([&] {
    if (h.Strikes() < 300) return false;
    strikesAtUnplug = h.Strikes();
    unplugged = &h.bus.Unplug(0);
    h.platform.After(1000, [&] { unplugged->PowerCycle(); });
    h.platform.After(2500, [&] { h.bus.Plug(*unplugged, 0); });
    return true;
  });
  h.platform.After(60000, [&] {  // the operator gives up
    if (h.state().Link.Searching()) h.program().Click(N::SellB);
  });
  h.Engrave(0);

  ASSERT_NE(unplugged, nullptr);
  EXPECT_EQ(h.state().JobState, 0);
  EXPECT_FALSE(h.state().Link.Searching());
  EXPECT_EQ(h.state().LinkCode, link_code::kNoMachine);
  EXPECT_LT(h.platform.clock().NowMs(), 50000) << "not given up";
  EXPECT_TRUE(h.window().message.visible);
  EXPECT_NE(h.window().message.text.find(DotStrike::kPositionLost), std::string::npos)
      << h.window().message.text;
  EXPECT_EQ(h.window().form.caption.find("Гравировка"), std::string::npos);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(h.Strikes(), strikesAtUnplug) << "nothing struck in the new count";
}

}  // namespace
}  // namespace lumark
