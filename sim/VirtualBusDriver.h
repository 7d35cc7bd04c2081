#pragma once

#include <cstdint>
#include <span>

#include "link/OpenHandles.h"
#include "link/UsbDriver.h"
#include "sim/VirtualBus.h"

namespace sim {

// The chip driver over a virtual bus. Waiting moves the bus's clock: a read that cannot be served
// at once waits for the machine's next message or its read time-out, whichever comes first; a write
// into a full receive buffer waits until the machine makes room or the write time-out passes. A
// time-out of 0 does not wait.
class VirtualBusDriver : public lumark::UsbDriver {
 public:
  explicit VirtualBusDriver(VirtualBus& bus) : bus_(bus) {}

  bool Available() override { return true; }
  lumark::FtStatus FT_Open(int32_t index, lumark::FtHandle* handle) override;
  lumark::FtStatus FT_Close(lumark::FtHandle handle) override;
  lumark::FtStatus FT_Read(lumark::FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) override;
  lumark::FtStatus FT_Write(lumark::FtHandle handle, std::span<const uint8_t> data,
                            uint32_t* bytesWritten) override;
  lumark::FtStatus FT_ResetDevice(lumark::FtHandle handle) override;
  lumark::FtStatus FT_Purge(lumark::FtHandle handle, uint32_t mask) override;
  lumark::FtStatus FT_CyclePort(lumark::FtHandle handle) override;
  lumark::FtStatus FT_SetTimeouts(lumark::FtHandle handle, uint32_t readTimeoutMs,
                                  uint32_t writeTimeoutMs) override;

 private:
  struct OpenDevice {
    VirtualBus::Link link;
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
  };

  // The open device behind `handle` and the status a call on it answers: 3 for a handle that is
  // not open, 4 when its device has left the bus.
  lumark::FtStatus Reach(lumark::FtHandle handle, OpenDevice** device);
  // The same without running the machines up to the clock first.
  lumark::FtStatus Find(lumark::FtHandle handle, OpenDevice** device);

  VirtualBus& bus_;
  lumark::OpenHandles<OpenDevice> open_;
};

}  // namespace sim
