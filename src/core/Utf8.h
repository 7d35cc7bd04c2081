#pragma once

#include <cstddef>
#include <string_view>

namespace lumark {

// Texts are UTF-8; every length rule of the program counts characters, not bytes.
inline std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace lumark
