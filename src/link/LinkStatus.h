#pragma once

#include <cstdint>

#include "core/State.h"
#include "link/UsbDriver.h"

namespace lumark {

// The link code that a driver status becomes. The driver's statuses are small numbers; one that does
// not fit the codes reserved for driver statuses (1 to 49) still has to read as a failure, never as
// success or as one of the program's own codes.
inline uint8_t LinkCodeOf(FtStatus status) {
  constexpr FtStatus kLastDriverCode = 49;
  return static_cast<uint8_t>(status <= kLastDriverCode ? status : kLastDriverCode);
}

// Stores the status of a driver call as the link's code; an input/output error also moves the link's
// state, which decides what becomes of it.
inline void StoreStatus(State& s, FtStatus status) {
  s.LinkCode = LinkCodeOf(status);
  if (status == kFtIoError) s.Link.Lost();
}

}  // namespace lumark
