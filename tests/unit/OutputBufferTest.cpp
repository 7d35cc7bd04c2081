#include <gtest/gtest.h>

#include <vector>

#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using N = ControlName;
using testing::Harness;

void Queue(Program& p, int count, int first = 0) {
  for (int i = 0; i < count; ++i)
    p.out.SendByte(static_cast<uint8_t>((first + i) % 256), 10000);
}

Bytes Range(int first, int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i)
    bytes.push_back(static_cast<uint8_t>((first + i) % 256));
  return bytes;
}

TEST(OutputBuffer, CommandEndWritesOnlyMoreThanSevenBytes) {
  Harness h;
  h.GoOnline();
  Queue(h.program, 4);
  h.program.out.FlushIfFull(10000);
  EXPECT_TRUE(h.driver.writes.empty());
  Queue(h.program, 4, 4);
  h.program.out.FlushIfFull(10000);
  EXPECT_EQ(h.driver.writes, std::vector<Bytes>{Range(0, 8)});
  EXPECT_EQ(h.program.out.OutCount(), 0);
}

TEST(OutputBuffer, ThirtyFourthByteWritesTheThirtyThreeBeforeIt) {
  Harness h;
  h.GoOnline();
  Queue(h.program, 40);
  EXPECT_EQ(h.driver.writes, std::vector<Bytes>{Range(0, 33)});
  EXPECT_EQ(h.program.out.OutCount(), 7);
  h.program.out.Flush(10000);
  EXPECT_EQ(h.driver.writes.back(), Range(33, 7));
}

TEST(OutputBuffer, WriteOutOfNothingWritesNothingAndRunsNoTick) {
  Harness h;
  h.GoOnline();
  h.program.out.Flush(10000);
  EXPECT_TRUE(h.driver.writes.empty());
  EXPECT_EQ(h.window(N::Stt).caption, "");  // the tick would have written the status label
  h.program.out.SendByte(1, 10000);
  h.program.out.Flush(10000);
  EXPECT_NE(h.window(N::Stt).caption, "");  // a complete write-out runs one tick
}

TEST(OutputBuffer, BytesAreDroppedWhileTheLinkIsDown) {
  Harness h;  // no machine selected
  Queue(h.program, 50);
  h.program.out.Flush(10000);
  EXPECT_EQ(h.program.out.OutCount(), 0);
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST(OutputBuffer, EveryByteSetsTheTimeOutsAgain) {
  Harness h;
  h.GoOnline();
  h.program.out.USB_Time(300, -1);
  EXPECT_EQ(h.driver.readTimeoutMs, 300u);
  EXPECT_EQ(h.driver.writeTimeoutMs, 0u);  // a negative argument keeps the stored value
  h.program.out.SendByte(5, 10000);
  EXPECT_EQ(h.driver.readTimeoutMs, 1u);
  EXPECT_EQ(h.driver.writeTimeoutMs, 200u);
}

TEST(OutputBuffer, SuccessfulWriteMarksTheTransmitTime) {
  Harness h;
  h.GoOnline();
  h.platform.Sleep(1234);
  Queue(h.program, 1);
  h.program.out.Flush(10000);
  EXPECT_EQ(h.state.LastTxTick, 1234);
}

TEST(OutputBuffer, DriverFailureBecomesTheLinkCodeAndKeepsTheRestQueued) {
  Harness h;
  h.GoOnline();
  h.driver.acceptLimit = 5;
  h.driver.writeStatus = 4;
  Queue(h.program, 10);
  h.program.out.Flush(10000);
  EXPECT_EQ(h.state.LinkCode, 4);
  EXPECT_EQ(h.program.out.OutStart(), 5);
  EXPECT_EQ(h.program.out.OutCount(), 5);
}

TEST(OutputBuffer, DriverStatusBeyondItsRangeStillReadsAsAFailure) {
  Harness h;
  h.GoOnline();
  h.driver.writeStatus = 256;
  h.program.out.SendByte(1, 10000);
  h.program.out.Flush(10000);  // its tick reports the failure and forgets the machine
  EXPECT_EQ(h.window.message.text, "\r\rОшибка  49\r");
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
}

// A device that takes 10 of 33 bytes and then nothing. The window's timer stays off: its idle
// keep-alive would queue more bytes behind the stalled ones.
struct StalledDevice : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.GoOnline();
    h.driver.acceptLimit = 10;
  }
  Harness h;
};

TEST_F(StalledDevice, EndsWithNoDataAfterTheCountedStall) {
  Queue(h.program, 34);  // the 34th byte starts the write-out of the 33 before it
  EXPECT_EQ(h.state.LinkCode, link_code::kNoData);
  EXPECT_GT(h.state.StallMs, 10000);
  EXPECT_GE(h.platform.clock().NowMs(), 10000);
  EXPECT_EQ(h.program.out.OutStart(), 10);
  EXPECT_EQ(h.program.out.OutCount(), 23);

  // Once the link is back, a new byte goes behind the 23 and they go out first.
  h.state.LinkCode = 0;
  h.driver.acceptLimit = -1;
  h.program.out.SendByte(99, 10000);
  EXPECT_EQ(h.program.out.OutCount(), 24);
  h.program.out.Flush(10000);
  Bytes expected = Range(10, 23);
  expected.push_back(99);
  EXPECT_EQ(h.driver.writes.back(), expected);
}

TEST_F(StalledDevice, KeepWaitingMessageHoldsOffTheFailure) {
  // Without it the write-out fails after about 20 s; message 7 at 15 s restarts the stall time, and
  // the device takes the rest at 25 s.
  h.platform.After(15000, [this] { h.driver.Send({7}); });
  h.platform.After(25000, [this] { h.driver.acceptLimit = -1; });
  Queue(h.program, 34);
  EXPECT_EQ(h.state.LinkCode, 0);
  EXPECT_GE(h.platform.clock().NowMs(), 25000);
  EXPECT_EQ(h.driver.Written(), Range(0, 33));
  EXPECT_EQ(h.program.out.OutCount(), 1);
}

// The queue of a link that was let go is discarded: its bytes never reach the next connection, and
// the stream's numbering tells which bytes went to the device.
TEST_F(StalledDevice, DiscardedBytesNeverGoOut) {
  Queue(h.program, 34);
  ASSERT_EQ(h.program.out.Queued(), 33) << "the 34th byte was not queued: the write-out failed";
  h.program.out.Discard();
  EXPECT_EQ(h.program.out.OutCount(), 0);
  h.state.LinkCode = 0;
  h.driver.acceptLimit = -1;
  Queue(h.program, 2, 200);
  h.program.out.Flush(10000);
  EXPECT_EQ(h.driver.writes.back(), Range(200, 2));
  EXPECT_TRUE(h.program.out.Written(10));
  EXPECT_FALSE(h.program.out.Written(11));
  EXPECT_FALSE(h.program.out.Written(33));
  EXPECT_TRUE(h.program.out.Written(35));
  EXPECT_FALSE(h.program.out.Written(36)) << "not queued yet";
}

// A device that takes nothing keeps the write-out waiting some twenty seconds: no write waits more
// than 40 ms of it, and between two the window is kept alive, with nothing else run there.
TEST_F(StalledDevice, AWaitingWriteOutKeepsTheWindowAliveInShortWrites) {
  Queue(h.program, 34);
  ASSERT_EQ(h.state.LinkCode, link_code::kNoData);
  EXPECT_LE(h.driver.longestWriteTimeoutMs, 40u);
  const int64_t waitedMs = h.platform.clock().NowMs();
  // Each pass of 200 ms is five writes, with the window kept alive between them.
  EXPECT_GE(h.platform.windowKeptAlive, waitedMs / 200 * 3);
  EXPECT_LE(h.platform.yields, waitedMs / 200 + 1) << "the yields of the write-out are as before";
  EXPECT_EQ(h.driver.writeTimeoutMs, 200u) << "the time-out the program set stands";
}

TEST_F(StalledDevice, ShortTimeWaitFailsAtTheSecondStallStep) {
  Queue(h.program, 20);
  h.program.out.Flush(5);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoData);
  EXPECT_EQ(h.state.StallMs, 100);
}

// A machine that keeps asking for resynchronisation while the device takes a few bytes a write: the
// answers nest write-outs inside write-outs, each further from the start of the buffer, until the
// nesting is cut off and the innermost answer drains the remaining requests.
TEST(OutputBuffer, NestedWriteOutsKeepTheStreamWhole) {
  Harness h;
  h.platform.SetTimer(nullptr);
  h.GoOnline();
  h.driver.acceptPerSpan = 10;
  h.driver.Send(Bytes(40, 6));
  Queue(h.program, 34);
  h.program.out.Flush(10000);
  EXPECT_EQ(h.state.LinkCode, 0);
  const int answers = h.state.LinkStats[1];
  EXPECT_EQ(answers, 8);
  Bytes expected = Range(0, 33);
  expected.insert(expected.end(), static_cast<std::size_t>(128 * answers), 240);
  expected.push_back(33);
  EXPECT_EQ(h.driver.Written(), expected);
  EXPECT_TRUE(h.driver.incoming.empty());
}

}  // namespace
}  // namespace lumark
