#pragma once

#include <cstdint>

namespace chipemu {

// The serial line of a UART bridge chip as the host set it: the time a bit takes, the bits of one
// byte on the wire (start bit, data bits, parity, stop bits) and the flow control.
struct SerialLine {
  // A bit's time is counted in 24ths of a microsecond (eight fractional steps of the divisor of the
  // chip's 3 MHz baud clock), a byte's in 48ths (a stop bit may be one and a half bits).
  static constexpr int64_t kBitTicksPerUs = 24;
  static constexpr int64_t kByteTicksPerUs = 2 * kBitTicksPerUs;

  int64_t bitTicks = 2500;       // 9600 baud
  int64_t halfBitsPerByte = 20;  // 8 data bits, no parity, one stop bit: 10 bits
  uint8_t dataMask = 0xFF;       // 7 data bits carry only the low seven
  // RTS/CTS or DTR/DSR: a byte goes out only while the other end is ready to take it. Without it
  // (the chip's default) the chip sends whether or not the device has room.
  bool handshake = false;

  double Baud() const { return static_cast<double>(kBitTicksPerUs) * 1e6 / static_cast<double>(bitTicks); }
  int64_t ByteTicks() const { return bitTicks * halfBitsPerByte; }
  // When the `count`th byte of a train begun at `startUs` has crossed: the bytes of a train follow one
  // another without a gap, so the train keeps the line's exact rate.
  int64_t TrainEndUs(int64_t startUs, int64_t count) const {
    return startUs + (count * ByteTicks() + kByteTicksPerUs - 1) / kByteTicksPerUs;
  }
};

// The line the chip's vendor requests set: the baud rate divisor (its value and index), the data
// characteristics and the flow control register (the high byte of its index).
SerialLine DecodeLine(uint16_t baudValue, uint16_t baudIndex, uint16_t lineProperties, uint16_t flowControl);

}  // namespace chipemu
