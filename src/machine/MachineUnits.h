#pragma once

#include <cstdint>

#include "core/Rounding.h"

namespace lumark {

// A carriage position the machine reports, in machine units, as dots: a dot is 2 / qualy units;
// halves go to the even neighbour.
inline int32_t MachineUnitsToDots(int32_t units, int32_t qualy) {
  return RoundToInt32(units / 2.0 * qualy);
}

}  // namespace lumark
