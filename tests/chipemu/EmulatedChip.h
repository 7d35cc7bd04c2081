#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "chipemu/SerialLine.h"
#include "chipemu/SerialSide.h"
#include "sim/VirtualClock.h"

namespace chipemu {

// What the chip tells the host about itself. The defaults are a single-port FIFO chip with the
// vendor's standard ids.
struct ChipIdentity {
  uint16_t vendor = 0x0403;
  uint16_t product = 0x6001;
  uint16_t release = 0x0600;  // bcdDevice: the chip type
  std::string manufacturer = "FTDI";
  std::string description = "FT245R USB FIFO";
  std::string serial = "A1000001";
  uint16_t maxPacket = 64;
};

// What the host has set on the chip since it was powered.
struct ChipSettings {
  uint8_t latencyMs = 16;
  uint16_t baudValue = 0x4138;  // 9600 baud: 3 MHz / 312.5
  uint16_t baudIndex = 0;
  uint16_t lineProperties = 8;  // 8 data bits, no parity, one stop bit
  uint16_t flowControl = 0;     // the high byte of the request's index
  uint8_t bitMode = 0;          // 0: the plain byte stream
  uint8_t bitMask = 0;
  uint16_t modemControl = 0;
  uint8_t eventChar = 0;
  uint8_t errorChar = 0;
};

// One request of the control endpoint, as the chip saw it.
struct ControlRequest {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
};

// The bridge chip in front of a serial side. The host's bulk OUT goes into the chip's receive buffer
// one packet at a time, and only while a whole packet fits (the chip holds the rest back until there
// is room or the host gives up); bulk IN brings the device's bytes in packets that begin with the
// two modem-status bytes: a full packet as soon as there is enough for one, a short one (perhaps
// only the status bytes) when the latency timer runs out. The timer starts again with every packet.
class EmulatedChip {
 public:
  // The first status byte: CTS and DSR on; the second: the transmitter is empty.
  static constexpr uint8_t kModemStatus = 0x31;
  static constexpr uint8_t kLineStatus = 0x60;

  // The chip's wait on the clock: moves it on towards `us`, stopping early for anything due on the
  // bus; false when the chip left the bus meanwhile.
  using Wait = std::function<bool(int64_t us)>;

  EmulatedChip(ChipIdentity identity, SerialSide& side, sim::VirtualClock& clock);

  const ChipIdentity& identity() const { return identity_; }
  const ChipSettings& settings() const { return settings_; }
  // The serial line the settings make.
  SerialLine line() const;
  const std::vector<ControlRequest>& requests() const { return requests_; }
  SerialSide& side() { return side_; }
  // Every IN packet the chip has sent: how many, and how many of them carried only the status.
  int64_t packetsIn() const { return packetsIn_; }
  int64_t emptyPacketsIn() const { return emptyPacketsIn_; }

  // Power from the bus: the settings are the chip's defaults and both buffers are empty.
  void PowerOn();
  // The chip loses its power: its buffers are lost; the device behind it goes on by itself.
  void PowerOff();

  // A vendor request: the number of bytes of the data stage, or a libusb error.
  int Control(const ControlRequest& request, std::span<uint8_t> data);
  // Bulk transfers: 0 or a libusb error; `moved` tells how many bytes went either way.
  int BulkOut(std::span<const uint8_t> data, int64_t deadlineUs, const Wait& wait, int* moved);
  int BulkIn(std::span<uint8_t> into, int64_t deadlineUs, const Wait& wait, int* moved);

 private:
  // The serial side run up to the clock.
  void Sync() { side_.RunTo(clock_.NowUs()); }
  // The serial side takes the line the settings make now.
  void ApplyLine() { side_.SetLine(line()); }
  // Puts one packet with up to `bytes` of the device's bytes at `into`; returns its length.
  std::size_t SendPacket(std::span<uint8_t> into, std::size_t bytes);
  // The next moment worth looking again, not later than `limitUs`.
  int64_t NextLook(int64_t limitUs) const;

  ChipIdentity identity_;
  SerialSide& side_;
  sim::VirtualClock& clock_;
  ChipSettings settings_;
  std::vector<ControlRequest> requests_;
  int64_t lastPacketUs_ = 0;
  int64_t packetsIn_ = 0;
  int64_t emptyPacketsIn_ = 0;
};

}  // namespace chipemu
