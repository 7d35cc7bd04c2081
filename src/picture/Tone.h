#pragma once

#include <cstdint>

namespace lumark {

// The grey tone of a colour (0 black ... 255 white): the mean of its three channels rounded to
// nearest. A third of a whole number never ends in a half, so (sum + 1) / 3 is the nearest integer.
constexpr uint8_t ToneOf(unsigned blue, unsigned green, unsigned red) {
  return static_cast<uint8_t>((blue + green + red + 1) / 3);
}

// A colour of opacity `alpha` (0 transparent ... 255 opaque) gives that share of its tone, rounded to
// nearest: a transparent pixel is nothing to strike, an opaque one its full tone.
constexpr uint8_t ToneOf(unsigned blue, unsigned green, unsigned red, unsigned alpha) {
  return static_cast<uint8_t>((ToneOf(blue, green, red) * alpha + 127) / 255);
}

}  // namespace lumark
