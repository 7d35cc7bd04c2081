#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/UsbDriver.h"

namespace lumark::testing {

// A chip driver between the program and the real one (a virtual bus, say) that keeps every byte the
// program got out to the device, in order. Everything else passes through unchanged.
class WireTap : public UsbDriver {
 public:
  explicit WireTap(UsbDriver& inner) : inner_(inner) {}

  bool Available() override { return inner_.Available(); }
  FtStatus FT_Open(int32_t index, FtHandle* handle) override { return inner_.FT_Open(index, handle); }
  FtStatus FT_Close(FtHandle handle) override { return inner_.FT_Close(handle); }
  FtStatus FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) override {
    return inner_.FT_Read(handle, buffer, bytesRead);
  }
  FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) override {
    const FtStatus status = inner_.FT_Write(handle, data, bytesWritten);
    written.insert(written.end(), data.begin(), data.begin() + *bytesWritten);
    return status;
  }
  FtStatus FT_ResetDevice(FtHandle handle) override { return inner_.FT_ResetDevice(handle); }
  FtStatus FT_Purge(FtHandle handle, uint32_t mask) override { return inner_.FT_Purge(handle, mask); }
  FtStatus FT_CyclePort(FtHandle handle) override { return inner_.FT_CyclePort(handle); }
  FtStatus FT_SetTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) override {
    return inner_.FT_SetTimeouts(handle, readMs, writeMs);
  }

  std::vector<uint8_t> written;

 private:
  UsbDriver& inner_;
};

// One command of the program's byte stream: the command byte and the data bytes after it (the check
// byte, where the command has one, is left out).
struct WireCommand {
  uint8_t code = 0;
  std::vector<uint8_t> data;
  friend bool operator==(const WireCommand&, const WireCommand&) = default;
};

// Cuts a byte stream into its commands. Fillers (0) are commands too; a byte that is no command
// stands alone.
std::vector<WireCommand> ParseCommands(std::span<const uint8_t> bytes);

// A carriage position in machine units.
struct MachinePoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const MachinePoint&, const MachinePoint&) = default;
};

// Where the carriage is sent by each move command of the stream (16, 17, 18), in order, starting
// from `from`: a one-axis move keeps the other coordinate.
std::vector<MachinePoint> MoveTargets(std::span<const uint8_t> bytes, MachinePoint from = {});

}  // namespace lumark::testing
