/*
 * Sends each driver call to whichever of several drivers owns the device. FT_Open turns a shared
 * index into a driver and that driver's local index, then gives out a handle of its own. The other
 * handle calls look that handle up and pass on the driver's own one; a handle that is not open
 * reaches no driver.
 */
#include "link/CompositeDriver.h"

namespace lumark {

bool CompositeDriver::Available() {
  for (CountingDriver* driver : drivers_)
    if (driver->Available()) return true;
  return false;
}

FtStatus CompositeDriver::FT_Open(int32_t index, FtHandle* handle) {
  if (index < 0 || index >= kDeviceIndices) return kFtDeviceNotFound;
  int32_t first = 0;
  for (CountingDriver* driver : drivers_) {
    // An unavailable driver takes up no indices, so the devices of later drivers move down
    // meanwhile.
    if (!driver->Available()) continue;
    const int32_t count = driver->DeviceCount();
    // With 2 devices in the first driver and 3 in the second, index 3 passes the first, and the
    // second opens its local index 1.
    if (index < first + count) {
      FtHandle own = 0;
      const FtStatus status = driver->FT_Open(index - first, &own);
      // The index belongs to this driver, so no later one is tried, and the caller's handle stays
      // unwritten.
      if (status != kFtOk) return status;
      *handle = open_.Add(Route{driver, own});
      return kFtOk;
    }
    first += count;
  }
  return kFtDeviceNotFound;
}

FtStatus CompositeDriver::FT_Close(FtHandle handle) {
  const Route* route = Find(handle);
  if (route == nullptr) return kFtDeviceNotOpened;
  const FtStatus status = route->driver->FT_Close(route->handle);
  // Removed even if the driver's close failed; this must come last because route points into the
  // removed entry.
  open_.Remove(handle);
  return status;
}

FtStatus CompositeDriver::FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) {
  const Route* route = Find(handle);
  if (route == nullptr) {
    *bytesRead = 0;
    return kFtDeviceNotOpened;
  }
  return route->driver->FT_Read(route->handle, buffer, bytesRead);
}

FtStatus CompositeDriver::FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) {
  const Route* route = Find(handle);
  if (route == nullptr) {
    *bytesWritten = 0;
    return kFtDeviceNotOpened;
  }
  return route->driver->FT_Write(route->handle, data, bytesWritten);
}

FtStatus CompositeDriver::FT_ResetDevice(FtHandle handle) {
  const Route* route = Find(handle);
  return route == nullptr ? kFtDeviceNotOpened : route->driver->FT_ResetDevice(route->handle);
}

FtStatus CompositeDriver::FT_Purge(FtHandle handle, uint32_t mask) {
  const Route* route = Find(handle);
  return route == nullptr ? kFtDeviceNotOpened : route->driver->FT_Purge(route->handle, mask);
}

FtStatus CompositeDriver::FT_CyclePort(FtHandle handle) {
  const Route* route = Find(handle);
  return route == nullptr ? kFtDeviceNotOpened : route->driver->FT_CyclePort(route->handle);
}

FtStatus CompositeDriver::FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  const Route* route = Find(handle);
  return route == nullptr ? kFtDeviceNotOpened
                          : route->driver->FT_SetTimeouts(route->handle, readTimeoutMs, writeTimeoutMs);
}

}  // namespace lumark
