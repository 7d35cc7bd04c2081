#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>

#include "link/CountingDriver.h"
#include "link/OpenHandles.h"
#include "link/SimFrames.h"
#include "link/UniqueFd.h"

namespace lumark {

// The chip driver for virtual machines served by lumark-sim on Unix sockets in one directory:
// device i is the i-th socket there in name order. A connection the machine has closed (unplugged,
// port cycled, the server gone) answers 4, as an unplugged chip does; a machine that already has a
// connection answers 1.
class SimDriver : public CountingDriver {
 public:
  // How long an open waits for the machine's first credit.
  static constexpr int kGreetingMs = 2000;

  // What the driver holds of the machine's messages, at most, like a bridge chip's receive buffer:
  // the decoder reads a message of some bytes at a time and never needs more. Data that does not
  // fit is dropped and counted.
  static constexpr std::size_t kMostHeld = 4096;
  // A machine answers what the program sends, a few bytes a strike. More than this within one
  // window of time is no machine's answer: it is dropped and counted, and a read that finds nothing
  // held then returns at once, so that the decoder, and the main tick with it, do not read on
  // without end while a peer streams.
  static constexpr std::size_t kMostPerWindow = 4096;
  static constexpr int kWindowMs = 100;
  // What one look at the socket reads at most, so that every call returns.
  static constexpr std::size_t kMostReadAtOnce = 64 * 1024;

  explicit SimDriver(std::filesystem::path directory) : directory_(std::move(directory)) {}

  // Bytes of the machine's data on the connection that were dropped; 0 for a handle not open.
  uint64_t DroppedInput(FtHandle handle) const;
  // Bytes of the machine's data held for reading.
  std::size_t HeldInput(FtHandle handle) const;

  int32_t DeviceCount() override;
  bool Available() override { return true; }
  FtStatus FT_Open(int32_t index, FtHandle* handle) override;
  FtStatus FT_Close(FtHandle handle) override;
  FtStatus FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) override;
  FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) override;
  FtStatus FT_ResetDevice(FtHandle handle) override;
  FtStatus FT_Purge(FtHandle handle, uint32_t mask) override;
  FtStatus FT_CyclePort(FtHandle handle) override;
  FtStatus FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;

 private:
  struct Connection {
    UniqueFd socket;
    simlink::FrameReader reader;
    std::deque<uint8_t> received;  // the machine's messages not yet read
    uint32_t credit = 0;           // bytes the machine has room for
    bool greeted = false;          // the first credit has come
    bool closed = false;
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
    std::chrono::steady_clock::time_point windowStart{};
    std::size_t takenInWindow = 0;  // data bytes held within the present window
    uint64_t dropped = 0;
  };

  // The open connection behind `handle` and the status a call on it answers: 3 for a handle that
  // is not open, 4 when the machine has closed the connection.
  FtStatus Reach(FtHandle handle, Connection** connection);
  // Takes in what the machine has sent, waiting up to `waitMs` for something to arrive.
  static void Pump(Connection& c, int waitMs);
  static bool Send(Connection& c, simlink::FrameType type, std::span<const uint8_t> payload = {});
  // Holds what fits of a data frame's payload.
  static void Take(Connection& c, std::span<const uint8_t> data);
  // True when the present window's data has all been taken.
  static bool WindowSpent(Connection& c);

  std::filesystem::path directory_;
  OpenHandles<Connection> open_;
};

}  // namespace lumark
