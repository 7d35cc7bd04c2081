/*
 * Checks the simulated bus and its machines through the FT_ calls a host makes, comparing
 * statuses, bytes and exact virtual times. Each bus test builds its own Bus, so no state passes
 * between them. The wire helpers make the bytes, the driver carries them to a machine, and the
 * answer comes back through a read. Time moves when a test advances the clock or a call waits, so
 * the order of writes, advances and reads decides what a machine has done at each check.
 */
#include "sim/VirtualBus.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/VirtualBusDriver.h"
#include "support/MachineHarness.h"
#include "support/MachineWire.h"

namespace sim {
namespace {

namespace wire = lumark::testing::wire;
using Bytes = std::vector<uint8_t>;
using lumark::FtHandle;
using lumark::FtStatus;

// A bus on its own clock with the driver over it, and the calls a test makes of the driver.
struct Bus {
  // The order of these members matters: bus is built on clock and driver on bus, and destruction
  // runs the other way.
  VirtualClock clock;
  VirtualBus bus{clock};
  VirtualBusDriver driver{bus};

  FtHandle Open(int index) {
    FtHandle h = 0;
    EXPECT_EQ(driver.FT_Open(index, &h), lumark::kFtOk);
    // Reads time out after 100 ms and writes after 200 ms; the elapsed times expected below rest
    // on these two.
    EXPECT_EQ(driver.FT_SetTimeouts(h, 100, 200), lumark::kFtOk);
    return h;
  }
  FtStatus OpenStatus(int index) {
    FtHandle h = 0;
    const FtStatus status = driver.FT_Open(index, &h);
    // A successful probe closes its handle again, so it leaves the machine free for the next open.
    if (status == lumark::kFtOk) driver.FT_Close(h);
    return status;
  }
  uint32_t Write(FtHandle h, const Bytes& bytes, FtStatus expected = lumark::kFtOk) {
    uint32_t moved = 0;
    EXPECT_EQ(driver.FT_Write(h, bytes, &moved), expected);
    return moved;
  }
  Bytes Read(FtHandle h, std::size_t wanted, FtStatus expected = lumark::kFtOk) {
    Bytes buffer(wanted);
    uint32_t got = 0;
    EXPECT_EQ(driver.FT_Read(h, buffer, &got), expected);
    // A read that times out still gives kFtOk, so the shortened buffer is what tells a test how
    // much arrived.
    buffer.resize(got);
    return buffer;
  }
  // The identity reply's machine number and position (x, y), or {-1, -1, -1} without a reply.
  std::vector<int> Identity(FtHandle h) {
    Write(h, wire::StatusRequest());
    const Bytes r = Read(h, 11);
    if (r.size() != 11) return {-1, -1, -1};
    // Positions come low byte first: 300 arrives as 44, 1 and gives 44 + 1 * 256. Nothing built
    // from bytes is negative, so -1 cannot match a real reply.
    return {r[10], r[5] | (r[6] << 8), r[7] | (r[8] << 8)};
  }
};

TEST(VirtualBus, OpenStatuses) {
  Bus b;
  b.bus.Add(0);
  b.bus.Add(3);
  b.bus.SetBusy(3, true);
  EXPECT_EQ(b.OpenStatus(1), lumark::kFtDeviceNotFound);
  EXPECT_EQ(b.OpenStatus(16), lumark::kFtDeviceNotFound);
  EXPECT_EQ(b.OpenStatus(-1), lumark::kFtDeviceNotFound);
  EXPECT_EQ(b.OpenStatus(3), lumark::kFtBusy);
  const FtHandle h = b.Open(0);
  EXPECT_EQ(b.OpenStatus(0), lumark::kFtBusy);  // already open
  EXPECT_EQ(b.driver.FT_Close(h), lumark::kFtOk);
  EXPECT_EQ(b.OpenStatus(0), lumark::kFtOk);
  EXPECT_EQ(b.driver.FT_Close(h), lumark::kFtDeviceNotOpened);
}

TEST(VirtualBus, ReadWaitsForTheNextMessageOrItsTimeOut) {
  Bus b;
  b.bus.Add(0);
  const FtHandle h = b.Open(0);
  EXPECT_TRUE(b.Read(h, 1).empty());
  EXPECT_EQ(b.clock.NowUs(), 100'000);

  // A strike of 4 ms: the read returns when the confirmation is due, well inside its time-out.
  b.Write(h, wire::Strike());
  const int64_t sent = b.clock.NowUs();
  EXPECT_EQ(b.Read(h, 6), (Bytes{101, 0, 0, 0, 0, 5}));
  EXPECT_EQ(b.clock.NowUs() - sent, Machine::kByteUs + 4000);
}

TEST(VirtualBus, WriteIntoAFullBufferIsPartialAfterItsTimeOut) {
  Bus b;
  b.bus.Add(0);
  const FtHandle h = b.Open(0);
  b.Write(h, wire::Register(2, 1000));
  // A minute's move, then more than the buffer holds.
  const Bytes bytes = wire::Bytes({wire::MoveX(60000), Bytes(300, 0)});
  const int64_t before = b.clock.NowUs();
  // The machine takes the 4 bytes of the move and is then busy, so 256 of the zeros fill its
  // buffer and the write reports 260 bytes.
  EXPECT_EQ(b.Write(h, bytes), 4u + 256u);
  EXPECT_EQ(b.clock.NowUs() - before, 200'000);
  // Once the machine is free again it takes the rest.
  b.clock.AdvanceUs(60'000'000);
  EXPECT_EQ(b.Write(h, Bytes(40, 0)), 40u);
}

TEST(VirtualBus, UnplugAndPlugBackAtAnotherIndex) {
  Bus b;
  Machine& m = b.bus.Add(0);
  const FtHandle h = b.Open(0);
  b.Write(h, wire::Bytes({wire::SetX(300), wire::Number(3)}));
  b.clock.AdvanceUs(1000);
  // The 1 ms before this lets the machine carry out the bytes already sent. The reference m stays
  // in use after the unplugging, to plug the same machine in again.
  EXPECT_EQ(b.bus.Unplug(0).X(), 300);
  EXPECT_EQ(b.Read(h, 1, lumark::kFtIoError), Bytes{});
  EXPECT_EQ(b.Write(h, {0}, lumark::kFtIoError), 0u);
  EXPECT_EQ(b.driver.FT_Purge(h, 3), lumark::kFtIoError);
  EXPECT_EQ(b.OpenStatus(0), lumark::kFtDeviceNotFound);

  b.bus.Plug(m, 2);
  EXPECT_EQ(b.Read(h, 1, lumark::kFtIoError), Bytes{});  // the old handle stays dead
  EXPECT_EQ(b.OpenStatus(0), lumark::kFtDeviceNotFound);
  const FtHandle again = b.Open(2);
  EXPECT_EQ(b.Identity(again), (std::vector<int>{3, 300, 0}));
  EXPECT_EQ(b.driver.FT_Close(h), lumark::kFtOk);
}

TEST(VirtualBus, PowerCycleForgetsNumberAndPositionOnTheSameHandle) {
  Bus b;
  b.bus.Add(0);
  const FtHandle h = b.Open(0);
  b.Write(h, wire::Bytes({wire::SetX(300), wire::SetY(200), wire::Number(3)}));
  // No advance is needed first: the request follows the settings to the machine, so the reply
  // already reflects them.
  EXPECT_EQ(b.Identity(h), (std::vector<int>{3, 300, 200}));
  b.bus.PowerCycle(0);
  EXPECT_EQ(b.Identity(h), (std::vector<int>{255, 0, 0}));
}

TEST(VirtualBus, PortCycleLeavesTheBusForAWhileAndKeepsTheMachine) {
  Bus b;
  b.bus.Add(1);
  const FtHandle h = b.Open(1);
  b.Write(h, wire::Bytes({wire::SetX(300), wire::Number(1)}));
  b.clock.AdvanceUs(1000);
  EXPECT_EQ(b.driver.FT_CyclePort(h), lumark::kFtOk);
  EXPECT_EQ(b.Read(h, 1, lumark::kFtIoError), Bytes{});
  EXPECT_EQ(b.driver.FT_SetTimeouts(h, 1, 1), lumark::kFtIoError);
  EXPECT_EQ(b.OpenStatus(1), lumark::kFtDeviceNotFound);
  // The failed calls above must return without waiting: had they used up time, the machine would
  // be back before this last microsecond.
  b.clock.AdvanceUs(VirtualBus::kPortCycleUs - 1);
  EXPECT_EQ(b.OpenStatus(1), lumark::kFtDeviceNotFound);
  b.clock.AdvanceUs(1);
  EXPECT_EQ(b.driver.FT_Close(h), lumark::kFtOk);
  const FtHandle again = b.Open(1);
  EXPECT_EQ(b.Identity(again), (std::vector<int>{1, 300, 0}));
}

TEST(VirtualBus, PurgeEmptiesBothDirectionsAndResetKeepsTheMachine) {
  Bus b;
  b.bus.Add(0);
  const FtHandle h = b.Open(0);
  b.Write(h, wire::Bytes({wire::Number(7), wire::Register(2, 1000), wire::MoveX(1000), wire::Strike()}));
  b.clock.AdvanceUs(1000);  // the move is under way, the strike still waits in the buffer
  b.bus.Noise(0, 5);
  EXPECT_EQ(b.bus.machine(0).BufferedIn(), 1u);
  // This drops the 5 noise bytes meant for the host and the waiting strike, but not the move under
  // way, which still ends at 1000 as the identity below shows.
  EXPECT_EQ(b.driver.FT_Purge(h, 3), lumark::kFtOk);
  EXPECT_EQ(b.bus.machine(0).BufferedIn(), 0u);
  b.clock.AdvanceUs(2'000'000);
  EXPECT_TRUE(b.Read(h, 1).empty());
  EXPECT_EQ(b.bus.machine(0).Counters().strikes, 0);

  EXPECT_EQ(b.driver.FT_ResetDevice(h), lumark::kFtOk);
  EXPECT_EQ(b.Identity(h), (std::vector<int>{7, 1000, 0}));
}

TEST(VirtualBus, NoiseStallAndProcessorFailureAsTheHostSeesThem) {
  Bus b;
  b.bus.Add(0);
  const FtHandle h = b.Open(0);
  b.bus.Noise(0, 9);
  EXPECT_EQ(b.Read(h, 16).size(), 9u);

  b.bus.Stall(0, 500);
  b.Write(h, wire::StatusRequest());
  const int64_t asked = b.clock.NowUs();
  EXPECT_TRUE(b.Read(h, 11).empty());
  EXPECT_TRUE(b.Read(h, 11).empty());  // 200 ms of reading now, and the stall goes on
  // Two reads of 100 ms have passed, so 300 ms of the stall remain and a time-out of 1000 ms
  // outlasts them. The request is not lost: its reply comes once the stall ends.
  b.driver.FT_SetTimeouts(h, 1000, 200);
  EXPECT_EQ(b.Read(h, 11).size(), 11u);
  EXPECT_EQ(b.clock.NowUs() - asked, 500'000 + 5 * Machine::kByteUs);

  b.bus.FailProcessor(0);
  b.Write(h, wire::StatusRequest());
  EXPECT_EQ(b.Read(h, 11), Bytes{4});
}

// The harness puts the bus on the program's clock: the window's time is the machine's time.
TEST(MachineHarness, MachinesRunOnTheProgramsClock) {
  lumark::testing::MachineHarness h;
  h.AddMachine(2, MachineOptions{.firmware = 54});
  FtHandle handle = 0;
  ASSERT_EQ(h.driver.FT_Open(2, &handle), lumark::kFtOk);
  uint32_t moved = 0;
  const Bytes strike = wire::Bytes({wire::SetX(40), wire::Strike()});
  ASSERT_EQ(h.driver.FT_Write(handle, strike, &moved), lumark::kFtOk);
  h.platform.Sleep(3);
  // With a strike of 4 ms nothing is marked after 3 ms; the 2 ms that follow make 5, past its end.
  EXPECT_TRUE(h.Workpiece(2).empty());
  h.platform.RunFor(2);
  ASSERT_EQ(h.Workpiece(2).size(), 1u);
  EXPECT_EQ(h.Workpiece(2)[0].x, 40);
  EXPECT_EQ(h.Counters(2).strikes, 1);
  EXPECT_EQ(h.machine(2).Firmware(), 54);
}

}  // namespace
}  // namespace sim
