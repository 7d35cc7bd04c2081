#include "link/OutputBuffer.h"

#include <algorithm>
#include <span>

#include "core/Platform.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "link/LinkEvents.h"
#include "link/LinkStatus.h"
#include "link/MessageDecoder.h"

namespace lumark {

namespace {

// A write-out starts before a byte is queued behind more than this many.
constexpr int32_t kBlockBytes = 32;
constexpr int32_t kCommandBlockBytes = 7;
constexpr int32_t kStallStepMs = 100;
// The longest one write may keep the window waiting for a device that takes nothing.
constexpr int32_t kWriteSliceMs = 40;

}  // namespace

void OutputBuffer::SendByte(uint8_t Data, int32_t TimeWait) {
  if (WriteOutAbove(kBlockBytes, TimeWait)) Append(Data);
}

void OutputBuffer::SendBytes(std::initializer_list<uint8_t> bytes, int32_t TimeWait) {
  for (const uint8_t byte : bytes)
    SendByte(byte, TimeWait);
}

void OutputBuffer::Flush(int32_t TimeWait) {
  WriteOutAbove(0, TimeWait);
}

void OutputBuffer::FlushIfFull(int32_t TimeWait) {
  WriteOutAbove(kCommandBlockBytes, TimeWait);
}

bool OutputBuffer::WriteOutAbove(int32_t threshold, int32_t TimeWait) {
  if (state_.LinkCode != link_code::kOnline) return false;
  USB_Time(1, 200);
  if (count_ <= threshold) return true;
  const int64_t stream = stream_;
  // The link was re-established inside the write-out: what follows belonged to the stream that ended.
  return WriteOut(TimeWait) && stream_ == stream;
}

bool OutputBuffer::WriteOut(int32_t TimeWait) {
  State& s = state_;
  for (;;) {
    // Nothing new goes to a machine whose input is still being read off: given nothing more to do,
    // it falls silent, and that is where the reading off ends and its messages can be told apart
    // again. The wait counts as time without progress.
    const uint32_t written = decoder_.ReadingOff() ? 0 : WritePass();
    if (written > 0) {
      s.StallMs = 0;
      s.LastTxTick = platform_.Tick();
    }
    if (s.StallMs > TimeWait && s.LinkCode == link_code::kOnline) {
      s.LinkCode = link_code::kNoData;
      return false;
    }
    if (count_ <= 0) break;
    // Keep the window alive and take in the machine's answers while it is slow to take data.
    platform_.Yield();
    decoder_.IncomByte();
    const int32_t now = platform_.Tick();
    if (ElapsedMs(now, stallTick_) > kStallStepMs) {
      stallTick_ = now;
      s.StallMs += kStallStepMs;
    }
    if (s.LinkCode != link_code::kOnline) return false;
  }
  start_ = 0;
  events_.WrittenOut();
  return true;
}

uint32_t OutputBuffer::WritePass() {
  const State& s = state_;
  const int32_t passMs = timeouts_[1];
  const int32_t began = platform_.Tick();
  uint32_t moved = 0;
  for (;;) {
    const int32_t leftMs = std::max(passMs - ElapsedMs(platform_.Tick(), began), 0);
    const uint32_t written = WriteQueued(std::min(leftMs, kWriteSliceMs));
    start_ += static_cast<int32_t>(written);
    count_ -= static_cast<int32_t>(written);
    left_ += written;
    moved += written;
    // The slices add up to the one write of the whole time-out: they end as it would.
    if (count_ <= 0 || s.LinkCode != link_code::kOnline || ElapsedMs(platform_.Tick(), began) >= passMs)
      return moved;
    platform_.KeepWindowAlive();
  }
}

uint32_t OutputBuffer::WriteQueued(int32_t timeoutMs) {
  State& s = state_;
  uint32_t written = 0;
  const std::span<const uint8_t> queued(buffer_.data() + start_, static_cast<std::size_t>(count_));
  const auto readMs = static_cast<uint32_t>(timeouts_[0]);
  usb_.FT_SetTimeouts(s.DevHandle, readMs, static_cast<uint32_t>(timeoutMs));
  StoreStatus(s, usb_.FT_Write(s.DevHandle, queued, &written));
  // The driver's write time-out is the one the program set, whatever a slice took.
  usb_.FT_SetTimeouts(s.DevHandle, readMs, static_cast<uint32_t>(timeouts_[1]));
  return std::min(written, static_cast<uint32_t>(count_));
}

void OutputBuffer::Append(uint8_t byte) {
  // Write-outs nested in a slow one (the answer to a resynchronisation request) can leave the queue
  // further and further from the start of the buffer; move it back before it runs off the end.
  if (start_ + count_ >= static_cast<int32_t>(buffer_.size())) {
    std::copy_n(buffer_.begin() + start_, count_, buffer_.begin());
    start_ = 0;
  }
  buffer_[static_cast<std::size_t>(start_ + count_)] = byte;
  ++count_;
  ++queued_;
}

void OutputBuffer::Discard() {
  ++stream_;
  if (count_ > 0) {
    if (discarded_.size() == kDiscardsKept) discarded_.erase(discarded_.begin());
    discarded_.emplace_back(left_, left_ + count_);
    left_ += count_;
  }
  start_ = 0;
  count_ = 0;
}

bool OutputBuffer::Written(int64_t number) const {
  if (number <= 0 || number > left_) return false;
  return std::none_of(discarded_.begin(), discarded_.end(),
                      [&](const auto& run) { return number > run.first && number <= run.second; });
}

void OutputBuffer::SendWord(int32_t Data) {
  SendByte(static_cast<uint8_t>(Data & 0xFF), kTimeWait);
  SendByte(static_cast<uint8_t>((Data >> 8) & 0xFF), kTimeWait);  // >> floors negative values
}

void OutputBuffer::SendCommand(std::span<const uint8_t> bytes) {
  const int64_t stream = stream_;
  for (const uint8_t byte : bytes) {
    if (stream_ != stream) return;
    SendByte(byte, kTimeWait);
  }
}

void OutputBuffer::USB_Time(int32_t U_Read, int32_t U_Write) {
  if (U_Read >= 0) timeouts_[0] = U_Read;
  if (U_Write >= 0) timeouts_[1] = U_Write;
  usb_.FT_SetTimeouts(state_.DevHandle, static_cast<uint32_t>(timeouts_[0]),
                      static_cast<uint32_t>(timeouts_[1]));
}

}  // namespace lumark
