#pragma once

#include <map>
#include <utility>

#include "link/UsbDriver.h"

namespace lumark {

// The devices a driver has open, under the handles it gave them: 1, 2, 3 … in the order of
// opening, none given twice, so a closed handle never finds a later device.
template <class Device>
class OpenHandles {
 public:
  FtHandle Add(Device device) {
    const FtHandle handle = next_++;
    open_.emplace(handle, std::move(device));
    return handle;
  }

  // Null for a handle that is not open.
  Device* Find(FtHandle handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
  }
  const Device* Find(FtHandle handle) const {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
  }

  // False for a handle that is not open.
  bool Remove(FtHandle handle) { return open_.erase(handle) == 1; }

 private:
  std::map<FtHandle, Device> open_;
  FtHandle next_ = 1;
};

}  // namespace lumark
