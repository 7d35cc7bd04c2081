#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumark {

// Number text of a value: decimal with "." as the point, one leading blank for 0 and positive values
// and "-" for negative ones, no zero before the point (" .5"), no trailing zeros, at most 15
// significant digits (larger or smaller magnitudes in exponent form, " 1E+15").
std::string NumStr(double value);

// Number text of a truth value: "True" or "False".
std::string NumStr(bool value);

// The number at the start of a text: blanks and tabs anywhere are skipped, then an optional sign,
// digits with "." as the decimal point and an optional exponent are read up to the first other
// character. A text without a number gives 0.
double NumVal(std::string_view text);

// Decimal digits of Data ("-" when negative), with blanks put in front until the text is at least
// Ltext characters long. A longer number is not cut.
std::string StrT(int32_t Data, uint8_t Ltext);

}  // namespace lumark
