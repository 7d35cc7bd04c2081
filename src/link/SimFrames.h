#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumark::simlink {

// The frames on a virtual machine's socket: one type byte, a 16-bit payload length (low byte
// first), the payload. The program sends data (never more than the credit it holds), purge (the
// mask), reset and cycle port; the machine grants credit (16 bits: bytes freed in its receive
// buffer, the whole free buffer first) and sends data (its messages). So no more bytes are ever
// in flight than the machine's receive buffer holds.
enum class FrameType : uint8_t {
  Data = 'D',
  Purge = 'P',
  Reset = 'R',
  CyclePort = 'Y',
  Credit = 'C',
};

inline constexpr std::size_t kFrameHeaderBytes = 3;
inline constexpr std::size_t kMaxFramePayload = 65535;

struct Frame {
  FrameType type = FrameType::Data;
  std::vector<uint8_t> payload;
};

// Appends one frame; a payload longer than a frame holds is cut to kMaxFramePayload.
void AppendFrame(std::vector<uint8_t>& out, FrameType type, std::span<const uint8_t> payload = {});
void AppendCredit(std::vector<uint8_t>& out, uint16_t bytes);
// The 16-bit value of a credit frame's payload; 0 for a malformed one.
uint16_t CreditOf(const Frame& frame);

// Collects frames from a byte stream that may be cut anywhere. Taking a frame costs its own
// length, however many frames are waiting behind it.
class FrameReader {
 public:
  void Feed(std::span<const uint8_t> bytes);
  std::optional<Frame> Next();
  void Clear() {
    pending_.clear();
    start_ = 0;
  }
  // Bytes fed and not yet taken as frames.
  std::size_t Waiting() const { return pending_.size() - start_; }

 private:
  std::vector<uint8_t> pending_;
  std::size_t start_ = 0;  // where the next frame begins in pending_
};

}  // namespace lumark::simlink
