#include "link/SimFrames.h"

#include <algorithm>

namespace lumark::simlink {

void AppendFrame(std::vector<uint8_t>& out, FrameType type, std::span<const uint8_t> payload) {
  const std::size_t length = std::min(payload.size(), kMaxFramePayload);
  out.push_back(static_cast<uint8_t>(type));
  out.push_back(static_cast<uint8_t>(length & 0xFF));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.insert(out.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length));
}

void AppendCredit(std::vector<uint8_t>& out, uint16_t bytes) {
  const uint8_t payload[] = {static_cast<uint8_t>(bytes & 0xFF), static_cast<uint8_t>(bytes >> 8)};
  AppendFrame(out, FrameType::Credit, payload);
}

uint16_t CreditOf(const Frame& frame) {
  if (frame.payload.size() != 2) return 0;
  return static_cast<uint16_t>(frame.payload[0] | (frame.payload[1] << 8));
}

void FrameReader::Feed(std::span<const uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameReader::Next() {
  if (pending_.size() < kFrameHeaderBytes) return std::nullopt;
  const std::size_t length = pending_[1] | (std::size_t{pending_[2]} << 8);
  if (pending_.size() < kFrameHeaderBytes + length) return std::nullopt;
  Frame frame;
  frame.type = static_cast<FrameType>(pending_[0]);
  const auto begin = pending_.begin() + kFrameHeaderBytes;
  frame.payload.assign(begin, begin + static_cast<std::ptrdiff_t>(length));
  pending_.erase(pending_.begin(), begin + static_cast<std::ptrdiff_t>(length));
  return frame;
}

}  // namespace lumark::simlink
