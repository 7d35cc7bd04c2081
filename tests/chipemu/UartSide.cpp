/*
 * Carries bytes between the chip's two buffers and the device over two independent wires, each
 * holding one byte at a time. Put queues bytes in transmit_, and StartBytes and Deliver take them
 * over the wire to the device; the other way they pass from the device into receive_, where Take
 * collects them. Without a handshake, a byte that arrives at a full receiver is dropped and
 * counted.
 */
#include "chipemu/UartSide.h"

#include <algorithm>

namespace chipemu {

UartSide::UartSide(SerialDevice& device, int64_t nowUs) : device_(device), nowUs_(nowUs) {}

void UartSide::RunTo(int64_t us) {
  // From one change to the next, so that a byte reaches the device, or leaves it, at its moment.
  for (;;) {
    device_.RunTo(nowUs_);
    Settle();
    if (nowUs_ >= us) return;
    // Always at least 1 us on, so the loop ends even if the device reports an event already past.
    nowUs_ = std::min(us, std::max(NextEventUs(), nowUs_ + 1));
  }
}

int64_t UartSide::NextEventUs() const {
  int64_t next = device_.NextEventUs();
  if (toDevice_.busy) next = std::min(next, toDevice_.doneUs);
  if (toHost_.busy) next = std::min(next, toHost_.doneUs);
  return next;
}

std::size_t UartSide::Put(std::span<const uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), Room());
  transmit_.insert(transmit_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  StartBytes();
  return n;
}

std::size_t UartSide::Take(std::span<uint8_t> into) {
  const std::size_t n = std::min(into.size(), receive_.size());
  std::copy_n(receive_.begin(), n, into.begin());
  receive_.erase(receive_.begin(), receive_.begin() + static_cast<std::ptrdiff_t>(n));
  StartBytes();
  return n;
}

void UartSide::SetLine(const SerialLine& line) {
  line_ = line;
  // The byte on its way keeps its time; the next begins a train at the new rate.
  toDevice_.trainBytes = 0;
  toHost_.trainBytes = 0;
}

void UartSide::Settle() {
  // Delivery frees the wire first, so the next byte can start at the same moment and continue the
  // train.
  Deliver();
  StartBytes();
}

void UartSide::Deliver() {
  if (toDevice_.busy && toDevice_.doneUs <= nowUs_) {
    toDevice_.busy = false;
    const uint8_t byte = toDevice_.byte & line_.dataMask;
    if (device_.Room() > 0) {
      device_.Put(std::span(&byte, 1));
      ++counters_.bytesToDevice;
    } else {
      ++counters_.lostAtDevice;
    }
  }
  if (toHost_.busy && toHost_.doneUs <= nowUs_) {
    toHost_.busy = false;
    if (receive_.size() < kReceiveBytes) {
      receive_.push_back(toHost_.byte & line_.dataMask);
      ++counters_.bytesToHost;
    } else {
      ++counters_.lostAtChip;
    }
  }
}

void UartSide::StartBytes() {
  if (!toDevice_.busy && !transmit_.empty() && (!line_.handshake || device_.Room() > 0)) {
    Start(toDevice_, transmit_.front());
    transmit_.pop_front();
  }
  if (!toHost_.busy && device_.Waiting() > 0 && (!line_.handshake || receive_.size() < kReceiveBytes)) {
    uint8_t byte = 0;
    device_.Take(std::span(&byte, 1));
    Start(toHost_, byte);
  }
}

void UartSide::Start(Wire& wire, uint8_t byte) {
  // Ends are counted from the train's start, so rounding does not add up: at 9600 baud, bytes end
  // after 1042, 2084 and 3125 us, not 3126.
  const bool backToBack = wire.trainBytes > 0 && wire.doneUs == nowUs_;
  if (!backToBack) {
    wire.trainStartUs = nowUs_;
    wire.trainBytes = 0;
  }
  ++wire.trainBytes;
  wire.byte = byte;
  wire.busy = true;
  wire.doneUs = line_.TrainEndUs(wire.trainStartUs, wire.trainBytes);
}

}  // namespace chipemu
