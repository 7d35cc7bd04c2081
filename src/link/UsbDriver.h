#pragma once

#include <cstdint>
#include <span>

namespace lumark {

// The device indices a driver is asked about: a scan and a search go through all of them.
inline constexpr int32_t kDeviceIndices = 16;

// Statuses of the chip driver calls; the link procedures store them in LinkCode as they come.
using FtStatus = uint32_t;
inline constexpr FtStatus kFtOk = 0;
inline constexpr FtStatus kFtBusy = 1;  // the device is claimed elsewhere
inline constexpr FtStatus kFtDeviceNotFound = 2;
inline constexpr FtStatus kFtDeviceNotOpened = 3;
inline constexpr FtStatus kFtIoError = 4;

using FtHandle = int32_t;

// FT_Purge masks: what the machine sent that the host has not read, and what the host sent that the
// bridge chip has not passed to the machine yet.
inline constexpr uint32_t kPurgeReceive = 1;
inline constexpr uint32_t kPurgeTransmit = 2;

// The calls the program makes of the USB bridge chip's driver, device indices 0 to 15.
class UsbDriver {
 public:
  virtual ~UsbDriver() = default;

  // False when the driver cannot be called at all.
  virtual bool Available() = 0;

  virtual FtStatus FT_Open(int32_t index, FtHandle* handle) = 0;
  virtual FtStatus FT_Close(FtHandle handle) = 0;
  // Returns when `buffer.size()` bytes have arrived or the read time-out has passed.
  virtual FtStatus FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) = 0;
  // Returns after at most the write time-out with the number of bytes that went out.
  virtual FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) = 0;
  virtual FtStatus FT_ResetDevice(FtHandle handle) = 0;
  // Mask kPurgeReceive and/or kPurgeTransmit.
  virtual FtStatus FT_Purge(FtHandle handle, uint32_t mask) = 0;
  // Makes the device leave the bus and come back (re-enumerate).
  virtual FtStatus FT_CyclePort(FtHandle handle) = 0;
  virtual FtStatus FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) = 0;
};

}  // namespace lumark
