#include "sim/VirtualBusDriver.h"

namespace sim {

using lumark::FtHandle;
using lumark::FtStatus;

FtStatus VirtualBusDriver::Reach(FtHandle handle, OpenDevice** device) {
  bus_.Sync();
  return Find(handle, device);
}

FtStatus VirtualBusDriver::Find(FtHandle handle, OpenDevice** device) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return lumark::kFtDeviceNotOpened;
  if (!bus_.Alive(it->second.link)) return lumark::kFtIoError;
  *device = &it->second;
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Open(int32_t index, FtHandle* handle) {
  VirtualBus::Link link;
  const FtStatus status = bus_.Connect(index, &link);
  if (status != lumark::kFtOk) return status;
  *handle = nextHandle_++;
  open_[*handle] = OpenDevice{link};
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Close(FtHandle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return lumark::kFtDeviceNotOpened;
  bus_.Disconnect(it->second.link);
  open_.erase(it);
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) {
  *bytesRead = 0;
  OpenDevice* device = nullptr;
  if (const FtStatus status = Reach(handle, &device); status != lumark::kFtOk) return status;
  Machine& machine = bus_.MachineOf(device->link);
  VirtualClock& clock = bus_.clock();
  const int64_t deadlineUs = clock.NowUs() + int64_t{device->readTimeoutMs} * 1000;
  std::size_t got = machine.TakeOutput(buffer);
  while (got < buffer.size() && clock.NowUs() < deadlineUs) {
    clock.AdvanceToUs(machine.RunUntilOutput(deadlineUs));
    got += machine.TakeOutput(buffer.subspan(got));
  }
  *bytesRead = static_cast<uint32_t>(got);
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  OpenDevice* device = nullptr;
  if (const FtStatus status = Reach(handle, &device); status != lumark::kFtOk) return status;
  Machine& machine = bus_.MachineOf(device->link);
  VirtualClock& clock = bus_.clock();
  const int64_t deadlineUs = clock.NowUs() + int64_t{device->writeTimeoutMs} * 1000;
  std::size_t moved = machine.Receive(data);
  while (moved < data.size() && clock.NowUs() < deadlineUs) {
    clock.AdvanceToUs(machine.RunUntilRoom(deadlineUs));
    moved += machine.Receive(data.subspan(moved));
  }
  *bytesWritten = static_cast<uint32_t>(moved);
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_ResetDevice(FtHandle handle) {
  // The chip resets; the machine behind it keeps its number, position and buffers.
  OpenDevice* device = nullptr;
  return Reach(handle, &device);
}

FtStatus VirtualBusDriver::FT_Purge(FtHandle handle, uint32_t mask) {
  OpenDevice* device = nullptr;
  if (const FtStatus status = Reach(handle, &device); status != lumark::kFtOk) return status;
  Machine& machine = bus_.MachineOf(device->link);
  if ((mask & 1) != 0) machine.PurgeTransmit();  // what the machine sent and nobody read yet
  if ((mask & 2) != 0) machine.PurgeReceive();   // what the host sent and the firmware has not taken
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_CyclePort(FtHandle handle) {
  OpenDevice* device = nullptr;
  if (const FtStatus status = Reach(handle, &device); status != lumark::kFtOk) return status;
  bus_.CyclePort(device->link);
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  // The program sets them before every byte it queues; the machines need not run for that.
  OpenDevice* device = nullptr;
  if (const FtStatus status = Find(handle, &device); status != lumark::kFtOk) return status;
  device->readTimeoutMs = readTimeoutMs;
  device->writeTimeoutMs = writeTimeoutMs;
  return lumark::kFtOk;
}

}  // namespace sim
