#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "chipemu/SerialLine.h"
#include "chipemu/SerialSide.h"

namespace chipemu {

// The serial side of a UART bridge chip: a 128-byte transmit buffer for the host's bytes, a 256-byte
// receive buffer for the device's, and the line between the chip and the device, which carries one
// byte each way at a time at the rate the host set (9600 baud, 8N1, until it sets another). Without
// flow control the chip sends whether or not the device has room: a byte the device cannot take is
// lost on the wire, and so is a byte from the device that finds the receive buffer full. The device's
// own buffers lie behind the line: the chip's purge and power leave them alone.
class UartSide : public SerialSide {
 public:
  static constexpr std::size_t kTransmitBytes = 128;
  static constexpr std::size_t kReceiveBytes = 256;

  struct Counters {
    int64_t bytesToDevice = 0;  // crossed the line and taken by the device
    int64_t lostAtDevice = 0;   // crossed the line when the device had no room
    int64_t bytesToHost = 0;    // crossed the line into the receive buffer
    int64_t lostAtChip = 0;     // crossed the line when the receive buffer was full
  };

  UartSide(SerialDevice& device, int64_t nowUs);

  const SerialLine& line() const { return line_; }
  const Counters& counters() const { return counters_; }

  void RunTo(int64_t us) override;
  int64_t NextEventUs() const override;
  std::size_t Room() const override { return kTransmitBytes - transmit_.size(); }
  std::size_t Put(std::span<const uint8_t> bytes) override;
  std::size_t Waiting() const override { return receive_.size(); }
  std::size_t Take(std::span<uint8_t> into) override;
  void DropToDevice() override { transmit_.clear(); }
  void DropToHost() override { receive_.clear(); }
  void SetLine(const SerialLine& line) override;

 private:
  // One direction of the line: the byte on its way, and the train of bytes sent back to back that
  // it belongs to.
  struct Wire {
    bool busy = false;
    uint8_t byte = 0;
    int64_t trainStartUs = 0;
    int64_t trainBytes = 0;
    int64_t doneUs = 0;
  };

  // The line at `nowUs_`: bytes that have crossed are delivered, the next ones start.
  void Settle();
  void Deliver();
  void StartBytes();
  void Start(Wire& wire, uint8_t byte);

  SerialDevice& device_;
  int64_t nowUs_;
  SerialLine line_;
  std::deque<uint8_t> transmit_;
  std::deque<uint8_t> receive_;
  Wire toDevice_;
  Wire toHost_;
  Counters counters_;
};

}  // namespace chipemu
