#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Harness;

Bytes IdentityReply(uint8_t firmwareByte, uint8_t machineNumber) {
  return {100, 35, 6, 28, firmwareByte, 16, 0, 32, 0, 0, machineNumber};
}

bool Contains(const Bytes& block, uint8_t value) {
  return std::find(block.begin(), block.end(), value) != block.end();
}

struct SetupExchange : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.GoOnline();
  }
  int64_t Now() { return h.platform.clock().NowMs(); }
  Harness h;
};

TEST_F(SetupExchange, StatusRequestWritesOutWhatIsQueuedFirst) {
  h.program.out.SendByte(77, 10000);
  h.program.setup.Stan_Get_Setup(5);
  ASSERT_EQ(h.driver.writes.size(), 2u);
  EXPECT_EQ(h.driver.writes[0], Bytes{77});
  EXPECT_EQ(h.driver.writes[1], (Bytes{0, 0, 0, 0, 144, 0, 0}));
}

TEST_F(SetupExchange, SilentDeviceGivesNothingAfterOneStep) {
  // The write-outs' tick and each decoder pass wait out a 1 ms read on top of the counted steps.
  EXPECT_EQ(h.program.setup.Stan_Get_Setup(5), 0);
  EXPECT_GE(Now(), 10);
  EXPECT_LT(Now(), 20);
  EXPECT_EQ(h.state.LinkCode, 0);
}

TEST_F(SetupExchange, WaitIsCountedInTenMillisecondSteps) {
  for (const auto& [timeout, waitedMs] : {std::pair{50, 60}, {100, 110}}) {
    const int64_t start = Now();
    EXPECT_EQ(h.program.setup.Stan_Get_Setup(timeout), 0);
    EXPECT_GE(Now() - start, waitedMs) << timeout;
    EXPECT_LT(Now() - start, waitedMs + 10) << timeout;
  }
}

TEST_F(SetupExchange, ReplyEndsTheWaitAtOnce) {
  h.driver.SendAt(50, IdentityReply(55, 3));
  EXPECT_EQ(h.program.setup.Stan_Get_Setup(100), 3);
  EXPECT_LE(Now(), 51);  // the decoder's next 1 ms look for a message
  EXPECT_EQ(h.state.MachineX, 16);
  EXPECT_EQ(h.state.EchoNo, 3);
}

// A device that takes no byte of the request: its write-out gives up after the wait it was given,
// some twenty seconds for the ordinary one, at once for the short one of discovery.
TEST(SetupExchangeStall, StalledRequestFailsAfterItsOwnWait) {
  const struct {
    int32_t requestWait;
    int64_t atLeastMs;
    int64_t atMostMs;
  } cases[] = {{lumark::SetupExchange::kRequestWait, 10000, 25000}, {5, 0, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requestWait);
    Harness h;
    h.platform.SetTimer(nullptr);
    h.GoOnline();
    h.driver.acceptLimit = 0;
    EXPECT_EQ(h.program.setup.Stan_Get_Setup(5, c.requestWait), 0);
    EXPECT_EQ(h.state.LinkCode, link_code::kNoData);
    EXPECT_GE(h.platform.clock().NowMs(), c.atLeastMs);
    EXPECT_LE(h.platform.clock().NowMs(), c.atMostMs);
  }
}

TEST_F(SetupExchange, OfflineReturnsNothingButForgetsTheIdentity) {
  h.state.LinkCode = link_code::kNoMachine;
  h.state.FirmwareCode = 2;
  h.state.MachineX = 5;
  h.state.MachineY = 6;
  h.state.EchoNo = 3;
  EXPECT_EQ(h.program.setup.Stan_Get_Setup(100), 0);
  EXPECT_EQ(h.state.FirmwareCode, 0);
  EXPECT_EQ(h.state.MachineX, -1);
  EXPECT_EQ(h.state.MachineY, -1);
  EXPECT_EQ(h.state.EchoNo, 255);
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST_F(SetupExchange, MachineNumberIsGivenUntilTheMachineReportsIt) {
  h.state.MachineNo = 3;
  // The machine answers every status request; it reports the number from its second answer on.
  int requests = 0;
  h.driver.onWrite = [&](const Bytes& block) {
    if (Contains(block, 144)) h.driver.Send(IdentityReply(54, ++requests >= 2 ? 3 : 255));
  };
  h.program.setup.Stan_Setup();
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(h.state.EchoNo, 3);
  const std::vector<Bytes> numberAndRequest = {{0, 0, 0, 0, 70, 3}, {0, 0, 0, 0, 144, 0, 0}};
  std::vector<Bytes> expected = numberAndRequest;
  expected.insert(expected.end(), numberAndRequest.begin(), numberAndRequest.end());
  EXPECT_EQ(h.driver.writes, expected);
}

TEST_F(SetupExchange, MachineNumberStopsWhenTheLinkFails) {
  h.state.MachineNo = 3;
  h.driver.onWrite = [&](const Bytes&) { h.driver.readStatus = 4; };
  h.program.setup.Stan_Setup();
  EXPECT_EQ(h.state.LinkCode, 4);
}

TEST_F(SetupExchange, AMachineThatNeverTakesItsNumberEndsAsNotRecognised) {
  h.state.MachineNo = 3;
  int requests = 0;
  h.driver.onWrite = [&](const Bytes& block) {
    if (!Contains(block, 144)) return;
    h.driver.Send(IdentityReply(54, 255));
    ++requests;
  };
  h.program.setup.Stan_Setup();
  EXPECT_EQ(requests, lumark::SetupExchange::kNumberAttempts);
  EXPECT_EQ(h.state.LinkCode, link_code::kNotRecognised);
}

// The end of a job waits for the machine with the window alive: the wait yields on every pass, and
// a question asked inside one of those yields waits as the link's own exchanges do. Without the
// hold the wait yields nowhere of its own.
TEST_F(SetupExchange, AWaitYieldsOnlyWhileTheWindowIsKeptAlive) {
  int before = h.platform.yields;
  EXPECT_EQ(h.program.setup.Stan_Get_Setup(100), 0);
  EXPECT_LE(h.platform.yields - before, 2) << "the status request's write-out alone";
  before = h.platform.yields;

  int nestedYields = -1;
  h.platform.OnYield([&] {
    const int at = h.platform.yields;
    h.program.setup.Stan_Get_Setup(50);
    nestedYields = h.platform.yields - at;  // the request's write-out alone
    return true;
  });
  h.driver.SendAt(Now() + 300, IdentityReply(55, 3));
  {
    const lumark::SetupExchange::WindowKeptAlive alive(h.program.setup);
    EXPECT_EQ(h.program.setup.Stan_Get_Setup(1000), 3);
  }
  EXPECT_GT(h.platform.yields - before, 100) << "once a pass, some 300 of them";
  EXPECT_LE(nestedYields, 2);
}

}  // namespace
}  // namespace lumark
