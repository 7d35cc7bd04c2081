#pragma once

#include <string>
#include <string_view>

namespace lumark {

// Conversion between the program's UTF-8 texts and the Windows-1251 (Cyrillic) code page of
// conf.ini. Neither direction fails on bad input: what cannot be converted is replaced, one
// replacement per byte or character, so a garbled file still reads and a written file is always
// valid Windows-1251.

// A byte that the code page leaves undefined (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);

// A character that the code page lacks, and a byte that is not UTF-8, becomes "?".
std::string Utf8ToCp1251(std::string_view text);

}  // namespace lumark
