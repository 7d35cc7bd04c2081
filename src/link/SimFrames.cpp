/*
 * Builds frames and cuts a byte stream back into them. FrameReader appends in Feed and moves
 * start_ forward in Next, so after a Feed the caller repeats Next until it returns nothing.
 */
#include "link/SimFrames.h"

#include <algorithm>

namespace lumark::simlink {

void AppendFrame(std::vector<uint8_t>& out, FrameType type, std::span<const uint8_t> payload) {
  // The cut keeps the length within its two bytes; the caller is not told of it.
  const std::size_t length = std::min(payload.size(), kMaxFramePayload);
  out.push_back(static_cast<uint8_t>(type));
  out.push_back(static_cast<uint8_t>(length & 0xFF));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.insert(out.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length));
}

void AppendCredit(std::vector<uint8_t>& out, uint16_t bytes) {
  // Low byte first: 300 goes out as 44, 1.
  const uint8_t payload[] = {static_cast<uint8_t>(bytes & 0xFF), static_cast<uint8_t>(bytes >> 8)};
  AppendFrame(out, FrameType::Credit, payload);
}

uint16_t CreditOf(const Frame& frame) {
  if (frame.payload.size() != 2) return 0;
  return static_cast<uint16_t>(frame.payload[0] | (frame.payload[1] << 8));
}

void FrameReader::Feed(std::span<const uint8_t> bytes) {
  // The frames taken are let go of once they make up half of what is held, so each byte is moved
  // at most once more on average.
  if (start_ > 0 && start_ >= pending_.size() / 2) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameReader::Next() {
  if (Waiting() < kFrameHeaderBytes) return std::nullopt;
  const uint8_t* at = pending_.data() + start_;
  const std::size_t length = at[1] | (std::size_t{at[2]} << 8);
  // An incomplete frame stays untouched until more is fed. Length bytes 44, 1 mean a payload of
  // 300, so 303 bytes must be waiting.
  if (Waiting() < kFrameHeaderBytes + length) return std::nullopt;
  Frame frame;
  // The type is not checked. An unknown one is still taken at its full length, which keeps the
  // following frames aligned.
  frame.type = static_cast<FrameType>(at[0]);
  frame.payload.assign(at + kFrameHeaderBytes, at + kFrameHeaderBytes + length);
  start_ += kFrameHeaderBytes + length;
  // The payload was copied out above, so emptying pending_ does not touch the frame returned.
  if (start_ == pending_.size()) Clear();
  return frame;
}

}  // namespace lumark::simlink
