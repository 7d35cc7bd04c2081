#include "chipemu/SerialLine.h"

#include <array>

namespace chipemu {

namespace {

// The baud rate divisor of the chips with a 3 MHz baud clock (BM, R and X series): 14 bits of the
// whole divisor in the value, and a fraction in eighths coded in three bits, the value's top two and
// the index's lowest. The whole divisors 0 and 1 stand for 3 and 2 Mbaud.
constexpr uint16_t kWholeMask = 0x3FFF;
constexpr std::array<int64_t, 8> kEighthsOfCode{0, 4, 2, 1, 3, 5, 6, 7};

int64_t BitTicksOf(uint16_t value, uint16_t index) {
  const int64_t whole = value & kWholeMask;
  const auto code = static_cast<std::size_t>((value >> 14) | ((index & 1) << 2));
  const int64_t eighths = kEighthsOfCode[code];
  if (eighths == 0 && whole == 0) return 8;   // 3 Mbaud
  if (eighths == 0 && whole == 1) return 12;  // 2 Mbaud
  return 8 * whole + eighths;
}

// The data characteristics: data bits in the low byte, the parity in bits 8 to 10 (0 none), the stop
// bits in bits 11 to 13 (0 one, 1 one and a half, 2 two).
int64_t HalfBitsOf(uint16_t properties) {
  const int64_t data = properties & 0xFF;
  const int64_t parity = ((properties >> 8) & 0x7) != 0 ? 1 : 0;
  const int64_t stopCode = (properties >> 11) & 0x7;
  const int64_t stopHalves = stopCode == 1 ? 3 : stopCode == 2 ? 4 : 2;
  return 2 * (1 + data + parity) + stopHalves;
}

// The flow control register: 0x01 RTS/CTS, 0x02 DTR/DSR, 0x04 XON/XOFF. The devices behind the
// emulated chips send no XOFF, so only the two handshakes on wires hold a byte back.
constexpr uint16_t kWireHandshakes = 0x0300;

}  // namespace

SerialLine DecodeLine(uint16_t baudValue, uint16_t baudIndex, uint16_t lineProperties, uint16_t flowControl) {
  SerialLine line;
  line.bitTicks = BitTicksOf(baudValue, baudIndex);
  line.halfBitsPerByte = HalfBitsOf(lineProperties);
  line.dataMask = (lineProperties & 0xFF) == 7 ? 0x7F : 0xFF;
  line.handshake = (flowControl & kWireHandshakes) != 0;
  return line;
}

}  // namespace chipemu
