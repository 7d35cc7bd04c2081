#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/UsbDriver.h"
#include "sim/VirtualClock.h"

namespace lumark::testing {

// A chip driver that plays a script: open statuses per device index, the bytes the "machine" sends,
// how many bytes it takes. It records every call and every write block. With a clock, a read that
// cannot deliver everything waits out its read time-out and a write that cannot go out whole waits
// out its write time-out, as a real driver does.
class ScriptedDriver : public UsbDriver {
 public:
  explicit ScriptedDriver(sim::VirtualClock* clock = nullptr) : clock_(clock) {}

  bool Available() override { return available; }
  FtStatus FT_Open(int32_t index, FtHandle* handle) override;
  FtStatus FT_Close(FtHandle handle) override;
  FtStatus FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) override;
  FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) override;
  FtStatus FT_ResetDevice(FtHandle handle) override;
  FtStatus FT_Purge(FtHandle handle, uint32_t mask) override;
  FtStatus FT_CyclePort(FtHandle handle) override;
  FtStatus FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;

  // The machine's bytes, delivered to the reads in order.
  void Send(const std::vector<uint8_t>& bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }
  // The machine's bytes, arriving at the given time of the clock (ms); a read that waits takes them
  // as they come. Needs a clock.
  void SendAt(int64_t ms, const std::vector<uint8_t>& bytes);
  // All bytes written, in order, and each write call's block.
  std::vector<uint8_t> Written() const;
  // Forgets the calls and writes recorded so far.
  void ClearRecord();

  bool available = true;
  std::map<int32_t, FtStatus> openStatus;  // per device index; an index not listed gives 2
  FtStatus readStatus = kFtOk;
  FtStatus writeStatus = kFtOk;
  FtStatus purgeStatus = kFtOk;
  int64_t acceptLimit = -1;  // total bytes the device takes before it takes no more; -1 no limit
  // Bytes the device takes at most in each of its spans of 200 ms on the clock (the program's write
  // time-out), however many writes the program makes in it; -1 no limit.
  int64_t acceptPerSpan = -1;
  static constexpr int64_t kSpanUs = 200000;
  uint32_t longestWriteTimeoutMs = 0;  // the longest write time-out a write was made with
  // Runs after every write call that moved bytes, with its block: where a scripted machine answers.
  std::function<void(const std::vector<uint8_t>&)> onWrite;
  std::deque<uint8_t> incoming;
  std::vector<std::vector<uint8_t>> writes;  // one entry per FT_Write call that moved bytes
  std::vector<std::string> calls;            // "FT_Open(0)", "FT_Close(1)", ...
  uint32_t readTimeoutMs = 0;
  uint32_t writeTimeoutMs = 0;

 private:
  void Wait(uint32_t ms);
  void TakeArrived();

  struct Arrival {
    int64_t atUs;
    std::vector<uint8_t> bytes;
  };
  std::deque<Arrival> arrivals_;  // by time

  sim::VirtualClock* clock_;
  int64_t accepted_ = 0;
  int64_t spanStartUs_ = -1;  // the present span of acceptPerSpan
  int64_t acceptedInSpan_ = 0;
  FtHandle nextHandle_ = 1;
};

}  // namespace lumark::testing
