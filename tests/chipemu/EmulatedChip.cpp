/*
 * Plays one bridge chip in virtual time: control requests change settings_, and bulk transfers
 * move bytes between the host's buffer and the serial side. The control handler and every round of
 * a bulk loop first run the serial side up to the clock, so that buffer levels are current when
 * they are tested. A bulk loop that cannot move a packet hands control to the caller's wait
 * function and looks again afterwards, until the data is moved, the deadline passes or the chip
 * leaves the bus.
 */
#include "chipemu/EmulatedChip.h"

#include <libusb.h>

#include <algorithm>

namespace chipemu {

namespace {

// The vendor requests of the chip's control endpoint.
enum Request : uint8_t {
  kReset = 0x00,
  kModemControl = 0x01,
  kFlowControl = 0x02,
  kBaudRate = 0x03,
  kLineProperties = 0x04,
  kPollModemStatus = 0x05,
  kEventChar = 0x06,
  kErrorChar = 0x07,
  kSetLatency = 0x09,
  kGetLatency = 0x0A,
  kBitMode = 0x0B,
  kReadPins = 0x0C,
  kReadEeprom = 0x90,
  kWriteEeprom = 0x91,
  kEraseEeprom = 0x92,
};

// The values of the reset request: the whole port, or one of its buffers.
constexpr uint16_t kResetPort = 0;
constexpr uint16_t kPurgeToDevice = 1;
constexpr uint16_t kPurgeToHost = 2;

constexpr uint8_t kVendorOut = 0x40;  // vendor request, to the device, host to device
constexpr uint8_t kVendorIn = 0xC0;   // the same, device to host

// Answers an IN request with `bytes`, as much as the host asked for.
int Answer(std::span<uint8_t> data, std::initializer_list<uint8_t> bytes) {
  const std::size_t n = std::min(data.size(), bytes.size());
  std::copy_n(bytes.begin(), n, data.begin());
  return static_cast<int>(n);
}

}  // namespace

EmulatedChip::EmulatedChip(ChipIdentity identity, SerialSide& side, sim::VirtualClock& clock)
    : identity_(std::move(identity)), side_(side), clock_(clock) {
  PowerOn();
}

void EmulatedChip::PowerOn() {
  settings_ = ChipSettings{};
  // The time up to now still passes on the line set before; only then does the default line apply.
  // The drops come last, so that bytes this run delivers are lost as well.
  Sync();
  ApplyLine();
  side_.DropToDevice();
  side_.DropToHost();
  lastPacketUs_ = clock_.NowUs();
}

void EmulatedChip::PowerOff() {
  settings_ = ChipSettings{};
  Sync();
  ApplyLine();
  side_.DropToDevice();
  side_.DropToHost();
}

SerialLine EmulatedChip::line() const {
  return DecodeLine(settings_.baudValue, settings_.baudIndex, settings_.lineProperties,
                    settings_.flowControl);
}

int EmulatedChip::Control(const ControlRequest& request, std::span<uint8_t> data) {
  requests_.push_back(request);
  Sync();
  const uint16_t value = request.value;
  if (request.requestType == kVendorIn) {
    switch (request.request) {
      case kPollModemStatus:
        return Answer(data, {kModemStatus, kLineStatus});
      case kGetLatency:
        return Answer(data, {settings_.latencyMs});
      case kReadPins:
        return Answer(data, {0xFF});
      case kReadEeprom:  // a blank EEPROM
        return Answer(data, {0xFF, 0xFF});
      default:
        return LIBUSB_ERROR_PIPE;
    }
  }
  if (request.requestType != kVendorOut) return LIBUSB_ERROR_PIPE;
  switch (request.request) {
    case kReset:
      // Value 0 passes both tests and empties both buffers. The settings stay as they are.
      if (value == kResetPort || value == kPurgeToDevice) side_.DropToDevice();
      if (value == kResetPort || value == kPurgeToHost) side_.DropToHost();
      if (value > kPurgeToHost) return LIBUSB_ERROR_PIPE;
      return 0;
    case kModemControl:
      settings_.modemControl = value;
      return 0;
    case kFlowControl:
      settings_.flowControl = request.index & 0xFF00;
      ApplyLine();
      return 0;
    case kBaudRate:
      settings_.baudValue = value;
      settings_.baudIndex = request.index;
      ApplyLine();
      return 0;
    case kLineProperties:
      settings_.lineProperties = value;
      ApplyLine();
      return 0;
    case kEventChar:
      settings_.eventChar = static_cast<uint8_t>(value);
      return 0;
    case kErrorChar:
      settings_.errorChar = static_cast<uint8_t>(value);
      return 0;
    case kSetLatency:
      // The test is on the low byte, the part that is stored: 0x0100 is refused too, as it would
      // become a latency of 0.
      if ((value & 0xFF) == 0) return LIBUSB_ERROR_PIPE;
      settings_.latencyMs = static_cast<uint8_t>(value);
      return 0;
    case kBitMode:
      // The low byte is the mask and the high byte the mode: 0x01F0 gives mask 0xF0 in mode 1.
      settings_.bitMask = static_cast<uint8_t>(value);
      settings_.bitMode = static_cast<uint8_t>(value >> 8);
      return 0;
    case kWriteEeprom:
    case kEraseEeprom:
      return 0;
    default:
      return LIBUSB_ERROR_PIPE;
  }
}

int64_t EmulatedChip::NextLook(int64_t limitUs) const {
  const int64_t next = side_.NextEventUs();
  // At least one microsecond ahead, even past the limit, so that each wait asks the clock to move
  // and the bulk loops cannot spin at one moment.
  return std::max(std::min(next, limitUs), clock_.NowUs() + 1);
}

int EmulatedChip::BulkOut(std::span<const uint8_t> data, int64_t deadlineUs, const Wait& wait, int* moved) {
  std::size_t sent = 0;
  *moved = 0;
  while (sent < data.size()) {
    Sync();
    const std::size_t packet = std::min<std::size_t>(identity_.maxPacket, data.size() - sent);
    // All or nothing for each packet: 100 bytes with 64-byte packets go as 64 and then 36, and the
    // 36 wait while only 35 fit. On a time-out, moved keeps the packets already accepted.
    if (side_.Room() >= packet) {
      // In a bit mode the bytes drive the pins and never reach the device.
      if (settings_.bitMode == 0) side_.Put(data.subspan(sent, packet));
      sent += packet;
      *moved = static_cast<int>(sent);
      continue;
    }
    if (clock_.NowUs() >= deadlineUs) return LIBUSB_ERROR_TIMEOUT;
    if (!wait(NextLook(deadlineUs))) return LIBUSB_ERROR_NO_DEVICE;
  }
  return LIBUSB_SUCCESS;
}

std::size_t EmulatedChip::SendPacket(std::span<uint8_t> into, std::size_t bytes) {
  into[0] = kModemStatus;
  into[1] = kLineStatus;
  const std::size_t n = side_.Take(into.subspan(2, bytes));
  lastPacketUs_ = clock_.NowUs();
  ++packetsIn_;
  if (n == 0) ++emptyPacketsIn_;
  return 2 + n;
}

int EmulatedChip::BulkIn(std::span<uint8_t> into, int64_t deadlineUs, const Wait& wait, int* moved) {
  // Two bytes of every packet are status, so a 64-byte packet carries 62 of the device's bytes.
  const std::size_t full = identity_.maxPacket - 2u;
  std::size_t got = 0;
  *moved = 0;
  while (got < into.size()) {
    Sync();
    const std::size_t space = into.size() - got;
    if (side_.Waiting() >= full) {
      // Checked before anything is taken from the serial side, so an overflow loses no bytes.
      if (space < identity_.maxPacket) return LIBUSB_ERROR_OVERFLOW;
      got += SendPacket(into.subspan(got), full);
      *moved = static_cast<int>(got);
      continue;
    }
    // With a latency of 16 ms, a packet sent at 1000 us makes the next short one due at 17000 us.
    // This is tested before the deadline, so a packet due at that same moment still goes out.
    const int64_t dueUs = lastPacketUs_ + int64_t{settings_.latencyMs} * 1000;
    if (clock_.NowUs() >= dueUs) {
      // The latency timer ran out: what there is goes in a short packet, which ends the transfer.
      if (space < 2 + side_.Waiting()) return LIBUSB_ERROR_OVERFLOW;
      got += SendPacket(into.subspan(got), side_.Waiting());
      *moved = static_cast<int>(got);
      return LIBUSB_SUCCESS;
    }
    if (clock_.NowUs() >= deadlineUs) return LIBUSB_ERROR_TIMEOUT;
    if (!wait(NextLook(std::min(dueUs, deadlineUs)))) return LIBUSB_ERROR_NO_DEVICE;
  }
  return LIBUSB_SUCCESS;
}

}  // namespace chipemu
