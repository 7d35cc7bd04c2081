/*
 * Plays the chip's side in memory: reads drain a byte queue, writes are cut to what the script
 * lets through, and a shortfall costs virtual time instead of blocking. Timed arrivals wait in a
 * list of their own and join the read queue only when a read checks the clock. The queue, the
 * time-outs and the write limits are shared by all handles.
 */
#include "support/ScriptedDriver.h"

#include <algorithm>

namespace lumark::testing {

// A failed open leaves `*handle` untouched. Numbers are not reused, so a device opened again gets
// a new handle.
FtStatus ScriptedDriver::FT_Open(int32_t index, FtHandle* handle) {
  calls.push_back("FT_Open(" + std::to_string(index) + ")");
  const auto it = openStatus.find(index);
  const FtStatus status = it == openStatus.end() ? kFtDeviceNotFound : it->second;
  if (status == kFtOk) *handle = nextHandle_++;
  return status;
}

FtStatus ScriptedDriver::FT_Close(FtHandle handle) {
  calls.push_back("FT_Close(" + std::to_string(handle) + ")");
  return kFtOk;
}

FtStatus ScriptedDriver::FT_Read(FtHandle, std::span<uint8_t> buffer, uint32_t* bytesRead) {
  TakeArrived();
  bool waited = false;
  if (incoming.size() < buffer.size() && clock_ != nullptr && !arrivals_.empty()) {
    // Wait for the bytes that arrive within the read time-out, and then out the rest of it.
    const int64_t deadlineUs = clock_->NowUs() + static_cast<int64_t>(readTimeoutMs) * 1000;
    // Jumping from arrival to arrival stops the clock the moment the buffer is full. With a 100 ms
    // time-out, a 2-byte buffer and single bytes due in 30 and 60 ms, the read ends at 60 ms; with
    // only the first byte it ends at 100 ms.
    while (incoming.size() < buffer.size() && !arrivals_.empty() && arrivals_.front().atUs <= deadlineUs) {
      clock_->AdvanceToUs(arrivals_.front().atUs);
      TakeArrived();
    }
    if (incoming.size() < buffer.size()) clock_->AdvanceToUs(deadlineUs);
    waited = true;
  }
  const std::size_t n = std::min(buffer.size(), incoming.size());
  std::copy_n(incoming.begin(), n, buffer.begin());
  incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(n));
  *bytesRead = static_cast<uint32_t>(n);
  // A wait above has already run to the deadline, and a second one would charge the time-out
  // twice.
  if (n < buffer.size() && !waited) Wait(readTimeoutMs);
  return readStatus;
}

FtStatus ScriptedDriver::FT_Write(FtHandle, std::span<const uint8_t> data, uint32_t* bytesWritten) {
  longestWriteTimeoutMs = std::max(longestWriteTimeoutMs, writeTimeoutMs);
  std::size_t n = data.size();
  if (acceptLimit >= 0)
    n = static_cast<std::size_t>(std::clamp<int64_t>(acceptLimit - accepted_, 0, static_cast<int64_t>(n)));
  if (acceptPerSpan >= 0) {
    const int64_t now = clock_ != nullptr ? clock_->NowUs() : 0;
    // A span starts at the first write after the last one ran out, not on a fixed grid. Without a
    // clock the time stays 0, so the first span never ends.
    if (spanStartUs_ < 0 || now - spanStartUs_ >= kSpanUs) {
      spanStartUs_ = now;
      acceptedInSpan_ = 0;
    }
    n = std::min(n, static_cast<std::size_t>(std::max<int64_t>(acceptPerSpan - acceptedInSpan_, 0)));
    acceptedInSpan_ += static_cast<int64_t>(n);
  }
  accepted_ += static_cast<int64_t>(n);
  *bytesWritten = static_cast<uint32_t>(n);
  // The time-out passes before `onWrite` runs, so a scripted answer is timed from the end of the
  // write.
  if (n < data.size()) Wait(writeTimeoutMs);
  if (n > 0) {
    writes.emplace_back(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    if (onWrite) onWrite(writes.back());
  }
  return writeStatus;
}

FtStatus ScriptedDriver::FT_ResetDevice(FtHandle handle) {
  calls.push_back("FT_ResetDevice(" + std::to_string(handle) + ")");
  return kFtOk;
}

FtStatus ScriptedDriver::FT_Purge(FtHandle handle, uint32_t mask) {
  calls.push_back("FT_Purge(" + std::to_string(handle) + "," + std::to_string(mask) + ")");
  return purgeStatus;
}

FtStatus ScriptedDriver::FT_CyclePort(FtHandle handle) {
  calls.push_back("FT_CyclePort(" + std::to_string(handle) + ")");
  return kFtOk;
}

FtStatus ScriptedDriver::FT_SetTimeouts(FtHandle, uint32_t readMs, uint32_t writeMs) {
  readTimeoutMs = readMs;
  writeTimeoutMs = writeMs;
  return kFtOk;
}

std::vector<uint8_t> ScriptedDriver::Written() const {
  std::vector<uint8_t> all;
  for (const auto& block : writes)
    all.insert(all.end(), block.begin(), block.end());
  return all;
}

void ScriptedDriver::ClearRecord() {
  writes.clear();
  calls.clear();
}

void ScriptedDriver::SendAt(int64_t ms, const std::vector<uint8_t>& bytes) {
  const Arrival arrival{ms * 1000, bytes};
  // The upper bound keeps bytes due at the same time in the order they were scheduled.
  const auto later = std::upper_bound(arrivals_.begin(), arrivals_.end(), arrival.atUs,
                                      [](int64_t at, const Arrival& a) { return at < a.atUs; });
  arrivals_.insert(later, arrival);
}

void ScriptedDriver::TakeArrived() {
  if (clock_ == nullptr) return;
  while (!arrivals_.empty() && arrivals_.front().atUs <= clock_->NowUs()) {
    Send(arrivals_.front().bytes);
    arrivals_.pop_front();
  }
}

void ScriptedDriver::Wait(uint32_t ms) {
  if (clock_ != nullptr) clock_->AdvanceUs(static_cast<int64_t>(ms) * 1000);
}

}  // namespace lumark::testing
