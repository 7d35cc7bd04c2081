#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/MachineWait.h"
#include "selection/LinkRecovery.h"
#include "support/Harness.h"
#include "support/MachineHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Harness;
using testing::MachineHarness;

// A machine at `index`, chosen on the selection panel after start-up; the panel is put away.
void StartOnline(MachineHarness& h, int index = 0) {
  h.AddMachine(index);
  h.program.lifecycle.Form_Load();
  h.program.tick.Main();
  h.program.Click(N::Connect, 1);
  h.program.Click(N::SellB);
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  ASSERT_FALSE(h.window(N::ConMenu).visible);
  h.platform.RunFor(200);
}

bool Searching(const MachineHarness& h) {
  return h.state.Link.Searching();
}

// How the selection panel looked while the search ran, taken at the first yield inside it. The
// search runs inside the tick that found the link gone, so the test sees it from such hooks.
struct PanelDuringSearch {
  bool seen = false, panelShown = false, listShown = true, putAwayEnabled = true;
};
void WatchPanel(MachineHarness& h, PanelDuringSearch& during) {
  h.platform.OnYield([&h, &during] {
    if (!Searching(h)) return false;
    during = {true, h.window(N::ConMenu).visible, h.window(N::StanList).visible,
              h.window(N::Connect, 0).enabled};
    return true;
  });
}

TEST(LinkRecovery, MachineBackUnderAnotherIndexIsFoundAndTakesThatNumber) {
  MachineHarness h;
  StartOnline(h);
  h.program.carriage.MoveTo(30, 40, Strike::No);
  h.program.out.Flush(10000);
  PanelDuringSearch during;
  WatchPanel(h, during);
  sim::Machine& machine = h.bus.Unplug(0);
  h.platform.After(1500, [&] {
    h.program.message.Msg("пока связи нет", "///", "OK", 0);
    h.state.Xcur = 0;  // what the program believes while the link is away is not what counts
    h.bus.Plug(machine, 2);
  });
  h.platform.RunFor(3000);

  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_TRUE(during.seen);
  EXPECT_TRUE(during.panelShown);
  EXPECT_FALSE(during.listShown);
  EXPECT_FALSE(during.putAwayEnabled);

  EXPECT_EQ(h.state.MachineNo, 2);
  EXPECT_EQ(h.machine(2).Number(), 2);
  EXPECT_EQ(h.state.EchoNo, 2);
  EXPECT_EQ(h.state.Xcur, 30);
  EXPECT_EQ(h.state.Ycur, 40);
  EXPECT_EQ(h.state.Link.Searches(), 1);
  EXPECT_EQ(h.state.LinkStats[0], 1);
  EXPECT_FALSE(Searching(h));
  EXPECT_FALSE(h.window.message.visible);
  EXPECT_FALSE(h.window(N::ConMenu).visible);  // as it was before the search
  EXPECT_TRUE(h.window(N::StanList).visible);
  EXPECT_TRUE(h.window(N::Connect, 0).enabled);
  EXPECT_EQ(std::count(h.wire.calls.begin(), h.wire.calls.end(), "FT_CyclePort"), 1);

  // The link is online again and stays so.
  h.platform.RunFor(2000);
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_EQ(h.window(N::SellB).caption, "Отключить");
  EXPECT_EQ(h.Counters(2).checkErrors, 0);
}

// The cable goes right after a write-out that carried a dot's move but not its strike, or its move
// and its strike, and the machine is back 300 ms later: the bridge chip lost both. They go to the
// machine found again whole, and the needle comes down once, at the dot.
TEST(LinkRecovery, AMoveAndStrikeCutByALostLinkGoWholeToTheMachineFoundAgain) {
  const struct {
    const char* what;
    int fillers;  // queued before, so that the write-out falls behind the move or behind the strike
  } cases[] = {{"behind the move", 2}, {"behind the strike", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MachineHarness h;
    StartOnline(h);
    h.program.carriage.MoveTo(10, 10, Strike::No);
    h.program.out.Flush(10000);
    h.platform.RunFor(200);
    const std::size_t before = h.wire.writes.size();
    bool pulled = false;
    h.wire.afterWrite = [&](const testing::RecordingDriver::Write& w) {
      if (pulled || std::find(w.bytes.begin(), w.bytes.end(), 18) == w.bytes.end()) return;
      pulled = true;
      sim::Machine& machine = h.bus.Unplug(0);
      h.platform.After(300, [&h, &machine] { h.bus.Plug(machine, 0); });
    };
    for (int i = 0; i < c.fillers; ++i)
      h.program.out.SendByte(0, 10000);
    h.program.carriage.MoveTo(20, 30, Strike::Yes);
    h.program.out.Flush(10000);
    h.platform.RunFor(1000);

    ASSERT_TRUE(pulled);
    ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
    EXPECT_EQ(h.state.LinkStats[0], 1);
    ASSERT_EQ(h.Workpiece().size(), 1u);
    EXPECT_EQ((std::pair{h.Workpiece()[0].x, h.Workpiece()[0].y}), (std::pair<uint16_t, uint16_t>{40, 60}));
    EXPECT_EQ(h.Counters().checkErrors, 0);
    EXPECT_GT(h.wire.writes.size(), before);
  }
}

// A write-out that falls in the middle of a command (the queue ran full) and the cable goes right
// after it: the rest of the command is not sent to the machine found again, where its bytes would be
// read as commands of their own.
TEST(LinkRecovery, ACommandCutByALostLinkIsNotFinishedInTheNextLink) {
  MachineHarness h;
  StartOnline(h);
  h.program.carriage.MoveTo(10, 10, Strike::No);
  h.program.out.Flush(10000);
  h.platform.RunFor(200);
  bool pulled = false;
  h.wire.afterWrite = [&](const testing::RecordingDriver::Write& w) {
    if (pulled || w.bytes.size() != 33) return;
    pulled = true;
    sim::Machine& machine = h.bus.Unplug(0);
    h.platform.After(300, [&h, &machine] { h.bus.Plug(machine, 0); });
  };
  for (int i = 0; i < 29; ++i)
    h.program.out.SendByte(0, 10000);
  h.program.commands.Stan_Mov_XY(40, 60);  // its fifth byte is queued behind a full block
  h.program.out.Flush(10000);
  h.platform.RunFor(1000);

  ASSERT_TRUE(pulled);
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_EQ(h.Counters().checkErrors, 0);
  EXPECT_EQ((std::pair{h.machine().X(), h.machine().Y()}), (std::pair<uint16_t, uint16_t>{20, 20}));
}

// Switched off and on while the cable was out, the machine comes back without its number: it has lost
// its carriage count. The search ends there, telling the operator so; the machine is sent nothing
// but the questions (it keeps no number), and the list is made afresh for the operator to select it.
TEST(LinkRecovery, MachineSwitchedOffAndOnMeanwhileEndsTheSearchForALostPosition) {
  MachineHarness h;
  StartOnline(h);
  sim::Machine& machine = h.bus.Unplug(0);
  int32_t pluggedAt = -1;
  h.platform.After(500, [&] {
    h.bus.Plug(machine, 0);
    h.bus.PowerCycle(0);
    pluggedAt = h.platform.Tick();
  });
  int32_t endedAt = -1;
  h.platform.OnYield([&] {
    if (pluggedAt < 0 || Searching(h)) return false;
    endedAt = h.platform.Tick();
    return true;
  });
  h.platform.RunFor(2000);

  ASSERT_GE(endedAt, 0);
  EXPECT_LT(endedAt - pluggedAt, 500);
  EXPECT_TRUE(h.program.recovery.FoundReset());
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
  EXPECT_EQ(h.machine(0).Number(), 255);
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_EQ(h.window.message.text, PositionLostText(kOperationStopped));
  EXPECT_EQ(h.window.message.icon, icon::kWarning);
  EXPECT_TRUE(h.window(N::StanList).visible);
  EXPECT_TRUE(h.window(N::Connect, 0).enabled);
  EXPECT_EQ(h.window(N::StanList).items, std::vector<std::string>{" 1 - Готов 125 dpi"});
}

TEST(LinkRecovery, SelectButtonCancelsTheSearch) {
  MachineHarness h;
  StartOnline(h);
  h.bus.Unplug(0);
  h.platform.After(7000, [&] { h.program.Click(N::SellB); });
  h.platform.RunFor(7100);

  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_FALSE(Searching(h));
  EXPECT_TRUE(h.window(N::ConMenu).visible);
  EXPECT_TRUE(h.window(N::StanList).visible);
  EXPECT_TRUE(h.window(N::Connect, 0).enabled);
  EXPECT_EQ(h.window(N::Recontext).caption, LinkRecovery::SearchText(6));
  h.platform.RunFor(100);
  EXPECT_EQ(h.window(N::Stt).caption.rfind("Станок: не выбран\r", 0), 0u);
  EXPECT_FALSE(h.window(N::Can).enabled);
  EXPECT_EQ(h.window(N::SellB).caption, "Выбрать");
}

// The select button pressed while a search pass asks another machine who it is (the link code is
// 0 for that moment): the search is cancelled, and that machine gets nothing but the questions.
TEST(LinkRecovery, SelectWhileAPassAsksAnotherMachineCancelsTheSearch) {
  MachineHarness h;
  StartOnline(h);
  h.AddMachine(1);
  h.program.message.Hide();
  h.wire.Clear();
  bool clicked = false;
  h.platform.OnYield([&] {
    if (!Searching(h) || h.state.LinkCode != link_code::kOnline) return false;
    h.program.Click(N::SellB);
    clicked = true;
    return true;
  });
  sim::Machine& lost = h.bus.Unplug(0);
  // A search that was not cancelled ends when the machine is back.
  h.platform.After(3000, [&] { h.bus.Plug(lost, 0); });
  h.platform.RunFor(4000);

  ASSERT_TRUE(clicked);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_FALSE(Searching(h));
  EXPECT_FALSE(h.window.message.visible) << h.window.message.text;
  const std::vector<uint8_t> toTheOther = h.wire.WrittenTo(1);
  ASSERT_FALSE(toTheOther.empty());
  for (std::size_t i = 0; i < toTheOther.size(); i += 7)
    EXPECT_EQ(std::vector<uint8_t>(
                  toTheOther.begin() + static_cast<std::ptrdiff_t>(i),
                  toTheOther.begin() + static_cast<std::ptrdiff_t>(std::min(i + 7, toTheOther.size()))),
              (std::vector<uint8_t>{0, 0, 0, 0, 144, 0, 0}));
  EXPECT_FALSE(h.machine(1).DrivesOn());
  EXPECT_EQ(h.machine(1).Number(), 255);
}

// "Отмена" of an operation that was running when the link went gives the search up as the select
// button does, and tells the operator; with no operation running the cancel button is no part of
// the search, which goes on until the machine is back.
TEST(LinkRecovery, CancelOfTheRunningOperationGivesTheSearchUp) {
  const struct {
    const char* what;
    bool operationRunning;
    bool givenUp;
  } cases[] = {
      {"an operation runs", true, true},
      {"nothing runs", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MachineHarness h;
    StartOnline(h);
    h.program.message.Hide();
    h.window(N::Can).enabled = c.operationRunning;
    sim::Machine& lost = h.bus.Unplug(0);
    h.platform.After(1000, [&] {
      EXPECT_TRUE(Searching(h));
      h.window(N::Can).enabled = false;  // what "Отмена" does
    });
    // Seen from a yield: a search still running holds the test's run inside its tick.
    bool searchingAfterThePress = false;
    h.platform.After(1500, [&] { searchingAfterThePress = Searching(h); });
    h.platform.After(3000, [&] { h.bus.Plug(lost, 0); });
    h.platform.RunFor(1600);
    EXPECT_EQ(searchingAfterThePress, !c.givenUp);
    if (c.givenUp) {
      EXPECT_TRUE(h.program.recovery.GaveUpForACancel());
      EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
      EXPECT_TRUE(h.window.message.visible);
      EXPECT_NE(h.window.message.text.find(LinkRecovery::kCancelled), std::string::npos);
      EXPECT_TRUE(h.window(N::StanList).visible);
      EXPECT_TRUE(h.window(N::Connect, 0).enabled);
    }
    h.platform.RunFor(2500);
    EXPECT_FALSE(Searching(h));
    EXPECT_EQ(h.program.recovery.GaveUpForACancel(), c.givenUp);
    EXPECT_EQ(h.state.LinkCode, c.givenUp ? link_code::kNoMachine : link_code::kOnline)
        << "found again only by a search still running";
  }
}

// The search started by hand, so that its passes are counted from a known moment: with no device
// on the bus every pass is its 50 ms pause.
struct SearchWithoutDevices : ::testing::Test {
  void SetUp() override {
    h.state.Link.Opened();
    h.state.Link.Identified();
    h.state.LinkCode = link_code::kIoError;
    h.state.Link.Lost();
    h.state.DevHandle = 1;
  }
  Harness h;
};

TEST_F(SearchWithoutDevices, TextCountsWholeSeconds) {
  std::string seen;
  h.platform.After(2500, [&] {
    seen = h.window(N::Recontext).caption;
    h.program.machines.SellB_Click();
  });
  h.program.recovery.Reconnect();
  EXPECT_EQ(seen, "Производится попытка востановления связи.\rПрошло 2 секунд.");
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(LinkRecovery::SearchText(12), "Производится попытка востановления связи.\rПрошло 12 секунд.");
}

TEST_F(SearchWithoutDevices, ALongPassCountsFiveSecondsAtMost) {
  h.platform.After(1500, [&] {
    h.platform.clock().AdvanceUs(8'000'000);  // a driver call that hung
    h.platform.After(1, [&] { h.program.machines.SellB_Click(); });
  });
  h.program.recovery.Reconnect();
  // 29 passes of 50 ms, then one of 8050 ms that counts 5000.
  EXPECT_EQ(h.window(N::Recontext).caption, LinkRecovery::SearchText(6));
}

// Given up, the search leaves no machine behind: a device opened afterwards that fails in its purge
// is let go of, not taken for the machine of the old number and searched for.
TEST_F(SearchWithoutDevices, AGivenUpSearchLeavesNoMachineToSearchFor) {
  h.platform.After(200, [&] { h.program.machines.SellB_Click(); });
  h.program.recovery.Reconnect();
  ASSERT_EQ(h.state.Link.Current(), LinkState::NoMachine);
  ASSERT_EQ(h.state.LinkStats[0], 1);
  h.driver.openStatus[0] = kFtOk;
  h.driver.purgeStatus = kFtIoError;
  h.driver.ClearRecord();
  h.program.machines.USB_Open(0);
  h.platform.RunFor(1000);
  EXPECT_EQ(std::count_if(h.driver.calls.begin(), h.driver.calls.end(),
                          [](const std::string& call) { return call.rfind("FT_CyclePort", 0) == 0; }),
            0);
  EXPECT_EQ(h.state.LinkStats[0], 1);
  EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
}

TEST(LinkRecovery, WithoutAnIdentifiedMachineNothingIsSearchedFor) {
  MachineHarness h;
  h.AddMachine(0);
  h.state.LinkCode = link_code::kIoError;
  h.state.Link.Lost();
  h.platform.RunFor(1000);
  EXPECT_EQ(h.state.LinkStats[0], 0);
  EXPECT_EQ(h.state.Link.Session(), 0);
  EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
  EXPECT_TRUE(h.wire.calls.empty());
  EXPECT_FALSE(h.window.message.visible);
}

TEST(LinkRecovery, ServiceButtons) {
  Harness h;
  h.state.DevHandle = 5;
  h.state.LinkCode = 7;
  h.driver.openStatus[0] = kFtOk;
  h.program.recovery.rrr_Click(0);
  EXPECT_EQ(h.driver.calls, std::vector<std::string>{"FT_CyclePort(5)"});
  h.driver.ClearRecord();
  h.program.recovery.rrr_Click(1);
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"FT_Close(5)", "FT_Open(0)"}));
  EXPECT_EQ(h.state.LinkCode, 7);  // the open's status is not kept
  h.driver.ClearRecord();
  h.program.recovery.rrr_Click(2);
  EXPECT_EQ(h.state.LinkStats[0], 1);
}

}  // namespace
}  // namespace lumark
