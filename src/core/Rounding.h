#pragma once

#include <cstdint>

namespace lumark {

// "Rounded to the nearest integer" everywhere in the program means halves go to the even neighbour.
double RoundHalfEven(double value);

// Half-to-even rounding into a 32-bit integer. Values beyond the 32-bit range saturate and NaN gives 0,
// so that no text typed by the operator or read from a file can make a conversion undefined.
int32_t RoundToInt32(double value);

}  // namespace lumark
