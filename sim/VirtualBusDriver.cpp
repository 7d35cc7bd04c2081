#include "sim/VirtualBusDriver.h"

namespace sim {

using lumark::FtHandle;
using lumark::FtStatus;

namespace {

// Moves `size` bytes, `move(done)` taking what it can of those not yet moved at once, and between
// tries lets the clock run to when `readyUs(deadline)` says the machine can take or give more, until
// all have moved or `timeoutMs` has passed.
template <class Move, class ReadyUs>
uint32_t MoveWithin(VirtualClock& clock, uint32_t timeoutMs, std::size_t size, Move move, ReadyUs readyUs) {
  const int64_t deadlineUs = clock.NowUs() + int64_t{timeoutMs} * 1000;
  std::size_t moved = move(0);
  while (moved < size && clock.NowUs() < deadlineUs) {
    clock.AdvanceToUs(readyUs(deadlineUs));
    moved += move(moved);
  }
  return static_cast<uint32_t>(moved);
}

}  // namespace

FtStatus VirtualBusDriver::Reach(FtHandle handle, OpenDevice** device) {
  bus_.Sync();
  return Find(handle, device);
}

FtStatus VirtualBusDriver::Find(FtHandle handle, OpenDevice** device) {
  OpenDevice* found = open_.Find(handle);
  if (found == nullptr) return lumark::kFtDeviceNotOpened;
  if (!bus_.Alive(found->link)) return lumark::kFtIoError;
  *device = found;
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Open(int32_t index, FtHandle* handle) {
  VirtualBus::Link link;
  const FtStatus status = bus_.Connect(index, &link);
  if (status != lumark::kFtOk) return status;
  *handle = open_.Add(OpenDevice{link});
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Close(FtHandle handle) {
  const OpenDevice* device = open_.Find(handle);
  if (device == nullptr) return lumark::kFtDeviceNotOpened;
  bus_.Disconnect(device->link);
  open_.Remove(handle);
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) {
  *bytesRead = 0;
  OpenDevice* device = nullptr;
  if (const FtStatus status = Reach(handle, &device); status != lumark::kFtOk) return status;
  Machine& machine = bus_.MachineOf(device->link);
  *bytesRead = MoveWithin(
      bus_.clock(), device->readTimeoutMs, buffer.size(),
      [&](std::size_t got) { return machine.TakeOutput(buffer.subspan(got)); },
      [&](int64_t deadlineUs) { return machine.RunUntilOutput(deadlineUs); });
  return lumark::kFtOk;
}

FtStatus VirtualBusDriver::FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  OpenDevice* device = nullptr;
  if (const FtStatus status = Reach(handle, &device); status != lumark::kFtOk) return status;
  Machine& machine = bus_.MachineOf(device->link);
  *bytesWritten = MoveWithin(
      bus_.clock(), device->writeTimeoutMs, data.size(),
      [&](std::size_t sent) { return machine.Receive(data.subspan(sent)); },
      [&](int64_t deadlineUs) { return machine.RunUntilRoom(deadlineUs); });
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
