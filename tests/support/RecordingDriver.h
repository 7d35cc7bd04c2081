#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/UsbDriver.h"

namespace lumark::testing {

// A chip driver that passes every call on to another one and records what went to which device:
// the bytes each write moved, with the device index its handle was opened at, the calls made, and
// how many bytes the reads brought in.
class RecordingDriver : public UsbDriver {
 public:
  explicit RecordingDriver(UsbDriver& inner) : inner_(inner) {}

  struct Write {
    int32_t index = -1;  // -1: a handle not opened through this driver
    std::vector<uint8_t> bytes;
  };

  bool Available() override { return available && inner_.Available(); }
  FtStatus FT_Open(int32_t index, FtHandle* handle) override {
    calls.push_back("FT_Open(" + std::to_string(index) + ")");
    const FtStatus status = inner_.FT_Open(index, handle);
    if (status == kFtOk) indexOf_[*handle] = index;
    return status;
  }
  FtStatus FT_Close(FtHandle handle) override {
    calls.push_back("FT_Close");
    return inner_.FT_Close(handle);
  }
  FtStatus FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) override {
    const FtStatus status = inner_.FT_Read(handle, buffer, bytesRead);
    delivered += *bytesRead;
    if (afterRead) afterRead();
    return status;
  }
  FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) override {
    const FtStatus status = inner_.FT_Write(handle, data, bytesWritten);
    if (*bytesWritten > 0) {
      const auto it = indexOf_.find(handle);
      writes.push_back({it == indexOf_.end() ? -1 : it->second,
                        std::vector<uint8_t>(data.begin(), data.begin() + *bytesWritten)});
      if (afterWrite) afterWrite(writes.back());
    }
    return status;
  }
  FtStatus FT_ResetDevice(FtHandle handle) override { return inner_.FT_ResetDevice(handle); }
  FtStatus FT_Purge(FtHandle handle, uint32_t mask) override { return inner_.FT_Purge(handle, mask); }
  FtStatus FT_CyclePort(FtHandle handle) override {
    calls.push_back("FT_CyclePort");
    return inner_.FT_CyclePort(handle);
  }
  FtStatus FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override {
    return inner_.FT_SetTimeouts(handle, readTimeoutMs, writeTimeoutMs);
  }

  // Every byte written to the device at `index`, in order.
  std::vector<uint8_t> WrittenTo(int32_t index) const {
    std::vector<uint8_t> all;
    for (const Write& w : writes)
      if (w.index == index) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
  }
  void Clear() {
    writes.clear();
    calls.clear();
  }

  bool available = true;  // false: the driver cannot be called at all
  // Runs after every write that moved bytes, with what it moved: where a test pulls the cable at a
  // chosen point of the stream.
  std::function<void(const Write&)> afterWrite;
  // Runs after every read: where a test pulls the cable at a moment of virtual time while the
  // program waits for the machine without yielding.
  std::function<void()> afterRead;
  std::vector<Write> writes;
  std::vector<std::string> calls;
  uint64_t delivered = 0;  // bytes the reads brought in, from every device

 private:
  UsbDriver& inner_;
  std::map<FtHandle, int32_t> indexOf_;
};

}  // namespace lumark::testing
