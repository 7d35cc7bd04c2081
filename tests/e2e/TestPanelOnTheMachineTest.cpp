#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/NumberText.h"
#include "support/MachineHarness.h"

namespace lumark {
namespace {

using N = ControlName;

// The test panel as the operator uses it: the program started, the one machine on the bus connected
// by the first test that opens an operation, the default settings on the panel.
struct TestPanelOnTheMachine : ::testing::Test {
  void SetUp() override {
    h.AddMachine(0);
    h.program.lifecycle.Form_Load();
    h.program.Click(N::VtestEn, 1);
  }
  // Lets the machine work off what it was sent, and the controls come back.
  void Settle() {
    EXPECT_TRUE(h.platform.RunUntil([&] { return !h.machine().Executing() && h.machine().BufferedIn() == 0; },
                                    120000));
    h.platform.RunFor(200);
  }
  std::string Caption(N name, int index = 0) const { return h.window(name, index).caption; }
  void CancelAfter(int32_t ms) {
    h.platform.After(ms, [this] { h.window(N::Can).enabled = false; });
  }

  testing::MachineHarness h;
};

TEST_F(TestPanelOnTheMachine, CoilAndSingleStrike) {
  h.program.Click(N::TestTrans, 1);  // "Вкл" connects the machine first
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  Settle();
  EXPECT_TRUE(h.machine().CoilOn());
  h.program.Click(N::TestTrans, 0);
  Settle();
  EXPECT_FALSE(h.machine().CoilOn());

  h.window(N::WYZ).text = "4";
  h.program.Click(N::Ydar);
  // The closing waited for the machine, so the strike is done with the times on the panel.
  ASSERT_EQ(h.machine().Workpiece().size(), 1u);
  EXPECT_EQ(h.machine().Register(0), 4000);
  EXPECT_EQ(h.machine().Register(1), 12000);
  EXPECT_EQ(h.state.StatusLine, "Удар\rОперация выполнена");
  Settle();
  EXPECT_FALSE(h.machine().DrivesOn());
}

TEST_F(TestPanelOnTheMachine, MotorStagesAndRun) {
  h.program.Click(N::TestMotors, 1);
  Settle();
  h.program.Click(N::TestMotors, 3);
  Settle();
  EXPECT_EQ(h.machine().OffsetX(), 2);
  EXPECT_EQ(h.machine().OffsetY(), 2);
  EXPECT_EQ(Caption(N::TestMotors, 0), "2");
  EXPECT_EQ(Caption(N::TestMotors, 3), "2");
  EXPECT_EQ(h.machine().X(), 0);
  EXPECT_EQ(h.machine().Y(), 0);

  h.window(N::TestRad, 0).text = "100";
  h.window(N::TestRad, 1).text = "50";
  const int64_t movesBefore = h.machine().Counters().moves;
  CancelAfter(3000);
  h.program.Click(N::TestMotors, 4);
  Settle();
  // Whole rounds only, ending at the last corner, (100, 0).
  const int64_t moves = h.machine().Counters().moves - movesBefore;
  EXPECT_GE(moves, 8);
  EXPECT_EQ(moves % 4, 0);
  EXPECT_EQ(h.machine().X(), 200);
  EXPECT_EQ(h.machine().Y(), 0);
  EXPECT_FALSE(h.machine().DrivesOn());
  EXPECT_TRUE(h.state.StatusLine.ends_with("\rОперация выполнена"));
}

TEST_F(TestPanelOnTheMachine, StrikesUntilCancelled) {
  h.program.Click(N::TestTrans, 0);  // connects
  Settle();
  const uint64_t before = h.wire.WrittenTo(0).size();
  CancelAfter(2000);
  h.program.Click(N::generator);
  const std::vector<uint8_t> sent = h.wire.WrittenTo(0);
  const auto strikes = std::count(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(), 32);
  Settle();
  EXPECT_GT(strikes, 50);
  EXPECT_EQ(static_cast<int64_t>(h.machine().Workpiece().size()), strikes);
  EXPECT_FALSE(h.machine().DrivesOn());
}

TEST_F(TestPanelOnTheMachine, ClockCheckOfAMachineThatKeepsItsNorm) {
  h.program.Click(N::TestTrans, 0);  // connects
  Settle();
  h.program.Click(N::GenTest);
  const std::string result = Caption(N::GenTest);
  ASSERT_EQ(result.rfind("Частота от нормы ", 0), 0u) << result;
  const double percent = NumVal(result.substr(std::string("Частота от нормы ").size()));
  // The timed stretch hands over 198 of the 200 pauses (the queue holds the rest at either end), so
  // a machine on its norm reads about one per cent fast: "close to 100 %", as the button's hint says.
  EXPECT_GT(percent, 99);
  EXPECT_LT(percent, 102);
  EXPECT_TRUE(h.state.StatusLine.ends_with("\rОперация выполнена"));
}

TEST_F(TestPanelOnTheMachine, LinkRateCountsWhatWentToTheMachine) {
  h.program.Click(N::TestTrans, 0);  // connects
  Settle();
  h.wire.Clear();
  const int64_t startMs = h.platform.clock().NowMs();
  h.program.Click(N::Chanel);
  EXPECT_GE(h.platform.clock().NowMs() - startMs, 20000);
  // The opening (offsets; the pause and the four registers), then only fillers up to the closing
  // question, which writes out those still queued: the fillers less the 32 queued before the timed
  // part are the count.
  std::vector<uint8_t> sent = h.wire.WrittenTo(0);
  const std::vector<uint8_t> question = {0, 0, 0, 0, 144, 0, 0};
  const std::ptrdiff_t opening = 7 + 19;
  ASSERT_GT(sent.size(), static_cast<std::size_t>(opening) + question.size());
  EXPECT_TRUE(std::equal(question.rbegin(), question.rend(), sent.rbegin()));
  sent.resize(sent.size() - question.size());
  EXPECT_TRUE(std::all_of(sent.begin() + opening, sent.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(h.program.out.OutCount(), 0);
  const auto counted = static_cast<int32_t>(sent.size()) - opening - 32;
  EXPECT_EQ(Caption(N::Chanel), "Скорость " + NumStr(static_cast<double>(counted / 20)) + " байт/сек");
  // The machine takes one byte per 20 µs at most.
  EXPECT_LT(counted / 20, 50000);
  EXPECT_GT(counted / 20, 10000);
}

}  // namespace
}  // namespace lumark
