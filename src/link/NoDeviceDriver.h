/*
 * Gives callers a working driver object that has no devices: opening fails without writing a
 * handle, and transfers and settings report an I/O error.
 */
#pragma once

#include "link/UsbDriver.h"

namespace lumark {

// A driver with an empty bus: every device index answers "no device".
class NoDeviceDriver : public UsbDriver {
 public:
  // The driver itself can be called; only devices are absent.
  bool Available() override { return true; }
  FtStatus FT_Open(int32_t, FtHandle*) override { return kFtDeviceNotFound; }
  // Succeeds for whatever handle is passed, as nothing is held.
  FtStatus FT_Close(FtHandle) override { return kFtOk; }
  FtStatus FT_Read(FtHandle, std::span<uint8_t>, uint32_t* bytesRead) override {
    *bytesRead = 0;
    return kFtIoError;
  }
  // The zeroed count keeps callers from counting bytes as sent.
  FtStatus FT_Write(FtHandle, std::span<const uint8_t>, uint32_t* bytesWritten) override {
    *bytesWritten = 0;
    return kFtIoError;
  }
  FtStatus FT_ResetDevice(FtHandle) override { return kFtIoError; }
  FtStatus FT_Purge(FtHandle, uint32_t) override { return kFtIoError; }
  FtStatus FT_CyclePort(FtHandle) override { return kFtIoError; }
  FtStatus FT_SetTimeouts(FtHandle, uint32_t, uint32_t) override { return kFtIoError; }
};

}  // namespace lumark
