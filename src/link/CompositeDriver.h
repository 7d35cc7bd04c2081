#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/CountingDriver.h"
#include "link/OpenHandles.h"

namespace lumark {

// Several drivers behind one set of device indices 0..15: the first driver's devices first, then
// the next one's, and so on. The program lists real bridge chips first, then virtual machines.
class CompositeDriver : public UsbDriver {
 public:
  explicit CompositeDriver(std::vector<CountingDriver*> drivers) : drivers_(std::move(drivers)) {}

  // True while any of the drivers can be called.
  bool Available() override;
  FtStatus FT_Open(int32_t index, FtHandle* handle) override;
  FtStatus FT_Close(FtHandle handle) override;
  FtStatus FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) override;
  FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) override;
  FtStatus FT_ResetDevice(FtHandle handle) override;
  FtStatus FT_Purge(FtHandle handle, uint32_t mask) override;
  FtStatus FT_CyclePort(FtHandle handle) override;
  FtStatus FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;

 private:
  struct Route {
    CountingDriver* driver = nullptr;
    FtHandle handle = 0;
  };
  // The handle's driver and its own handle there; null for a handle that is not open.
  const Route* Find(FtHandle handle) const { return open_.Find(handle); }

  std::vector<CountingDriver*> drivers_;
  OpenHandles<Route> open_;
};

}  // namespace lumark
