/*
 * Checks the strike and buzz buttons, which try out a listed machine without connecting it. A
 * click opens the selected row's device, sends identification, timing registers, strikes and
 * drives-off, then closes it and leaves no machine selected. The tests compare the exact bytes,
 * then let the simulated machine work them off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MachineHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using Bytes = std::vector<uint8_t>;
using testing::MachineHarness;

Bytes Identification4Times() {
  Bytes bytes;
  for (int i = 0; i < 4; ++i)
    bytes.insert(bytes.end(), {242, 241, 247, 243, 243, 244, 240});
  return bytes;
}

// Machines listed at start-up, none connected, the panel shown with `row` selected.
void ListWithRowSelected(MachineHarness& h, int row) {
  // The tick comes after the row is set, since it enables the buttons; the record is cleared last,
  // so that it holds just what the click causes.
  h.program.lifecycle.Form_Load();
  h.window(N::StanList).listIndex = row;
  h.program.Click(N::Connect, 1);
  h.program.tick.Main();
  h.wire.Clear();
}

// Index 0 strikes once, 28 + 8 + 1 + 3 = 40 bytes; index 1 sends 1001 strikes, 1040 bytes.
TEST(MachineResponse, StrikeAndBuzzSendTheirExactBytes) {
  const struct {
    int16_t index;
    Bytes registers;
    int strikes;
  } cases[] = {
      {0, {64, 119, 236, 104, 65, 239, 216, 204}, 1},
      {1, {64, 211, 254, 214, 65, 155, 255, 159}, 1001},
  };
  for (const auto& c : cases) {
    MachineHarness h;
    h.AddMachine(0);
    h.AddMachine(1);
    ListWithRowSelected(h, 1);
    ASSERT_TRUE(h.window(N::SelUdar, c.index).enabled);
    h.program.Click(N::SelUdar, c.index);

    Bytes expected = Identification4Times();
    expected.insert(expected.end(), c.registers.begin(), c.registers.end());
    expected.insert(expected.end(), static_cast<std::size_t>(c.strikes), 32);
    expected.insert(expected.end(), {96, 97, 0});
    EXPECT_EQ(h.wire.WrittenTo(1), expected) << c.index;
    EXPECT_TRUE(h.wire.WrittenTo(0).empty());
    EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
    EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
    // One open and one close: the test does not list the machines again.
    EXPECT_EQ(h.wire.calls, (std::vector<std::string>{"FT_Open(1)", "FT_Close"}));

    // The workpiece is counted after the clock has run, because the machine works off its bytes in
    // simulated time.
    h.platform.RunFor(1000);
    EXPECT_EQ(h.Workpiece(1).size(), static_cast<std::size_t>(c.strikes));
    EXPECT_EQ(h.Counters(1).checkErrors, 0);
    EXPECT_FALSE(h.machine(1).DrivesOn());
    EXPECT_EQ(h.machine(1).Number(), 255);  // the test leaves no machine connected or numbered
  }
}

TEST(MachineResponse, AlwaysEndsWithNoMachineSelected) {
  MachineHarness h;
  h.AddMachine(0);
  ListWithRowSelected(h, 0);
  h.state.LinkCode = link_code::kNoDevice;  // a failure the tick has not reported yet
  h.program.response.SelUdar_Click(0);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);

  // A device that no longer opens receives nothing.
  h.bus.SetBusy(0, true);
  h.wire.Clear();
  h.program.response.SelUdar_Click(1);
  EXPECT_TRUE(h.wire.writes.empty());
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
}

TEST(MachineResponse, RowThatIsNotReadyOrAnOnlineMachineIsLeftAlone) {
  MachineHarness h;
  h.AddMachine(0, {.firmware = 53});
  h.AddMachine(1);
  ListWithRowSelected(h, 0);
  EXPECT_FALSE(h.window(N::SelUdar, 0).enabled);
  // The direct call passes by the disabled button; the handler must refuse before it opens
  // anything.
  h.program.response.SelUdar_Click(0);
  EXPECT_TRUE(h.wire.calls.empty());

  // While a machine is online the test does not take its link.
  h.window(N::StanList).listIndex = 1;
  h.program.machines.SellB_Click();
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  h.wire.Clear();
  h.program.response.SelUdar_Click(0);
  EXPECT_TRUE(h.wire.calls.empty());
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
}

}  // namespace
}  // namespace lumark
