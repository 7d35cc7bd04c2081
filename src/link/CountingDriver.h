#pragma once

#include <cstdint>

#include "link/UsbDriver.h"

namespace lumark {

// A driver that can tell how many devices it has, so that another driver's devices can be listed
// behind its own. Its devices are at indices 0 .. DeviceCount() - 1.
class CountingDriver : public UsbDriver {
 public:
  virtual int32_t DeviceCount() = 0;
};

}  // namespace lumark
