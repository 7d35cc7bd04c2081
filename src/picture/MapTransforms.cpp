/*
 * Turns, cuts and inverts tone maps stored row by row, and converts margins between text and dots.
 * Turning and cropping return a new map and leave the source as it was, while inversion works in
 * place. None of them checks sizes against the span, so the caller must pass a map that holds W *
 * H tones.
 */
#include "picture/MapTransforms.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "core/NumberText.h"
#include "core/Rounding.h"

namespace lumark {

std::vector<uint8_t> TurnedMap(std::span<const uint8_t> tones, int32_t W, int32_t H, Turn turn) {
  const auto w = static_cast<std::size_t>(W);
  const auto h = static_cast<std::size_t>(H);
  std::vector<uint8_t> turned(w * h);
  const auto old = [&](std::size_t x, std::size_t y) { return tones[x + y * w]; };
  switch (turn) {
    case Turn::CounterClockwise:  // H x W; new (nx, ny) takes old (W - 1 - ny, nx)
      // With W = 3 and H = 2, new (0, 0) takes old (2, 0): the top right corner moves to the top
      // left.
      for (std::size_t ny = 0; ny < w; ++ny)
        for (std::size_t nx = 0; nx < h; ++nx)
          turned[nx + ny * h] = old(w - 1 - ny, nx);
      break;
    case Turn::Half:  // W x H; new (nx, ny) takes old (W - 1 - nx, H - 1 - ny)
      for (std::size_t ny = 0; ny < h; ++ny)
        for (std::size_t nx = 0; nx < w; ++nx)
          turned[nx + ny * w] = old(w - 1 - nx, h - 1 - ny);
      break;
    case Turn::Clockwise:  // H x W; new (nx, ny) takes old (ny, H - 1 - nx)
      for (std::size_t ny = 0; ny < w; ++ny)
        for (std::size_t nx = 0; nx < h; ++nx)
          turned[nx + ny * h] = old(ny, h - 1 - nx);
      break;
  }
  return turned;
}

std::vector<uint8_t> CroppedMap(std::span<const uint8_t> tones, int32_t W, int32_t left, int32_t top,
                                int32_t width, int32_t height) {
  const auto w = static_cast<std::size_t>(width);
  std::vector<uint8_t> cropped(w * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    // With W = 10, left = 2 and top = 3, the first row is copied from index 32 and the next from
    // 42.
    const std::size_t from =
        static_cast<std::size_t>(left) + (y + static_cast<std::size_t>(top)) * static_cast<std::size_t>(W);
    std::copy_n(tones.begin() + static_cast<std::ptrdiff_t>(from), w,
                cropped.begin() + static_cast<std::ptrdiff_t>(y * w));
  }
  return cropped;
}

void InvertTones(std::span<uint8_t> tones) {
  for (uint8_t& v : tones)
    v = static_cast<uint8_t>(255 - v);
}

int32_t MarginDots(std::string_view millimetres, int32_t dotsPerMetre) {
  // 2.5 mm at 10000 dots per metre gives 25 dots.
  return RoundToInt32(NumVal(millimetres) * dotsPerMetre / 1000);
}

std::string SingleText(float value) {
  // Negative zero compares equal to 0, so this assignment drops its sign.
  if (value == 0) value = 0;  // no "-0"
  char text[32];
  // to_chars ignores the locale, so the decimal point stays a point. Large values get an exponent:
  // 12345678 becomes 1.234568e+07, whose e is made a capital below.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
  std::string s(text, result.ptr);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return s;
}

}  // namespace lumark
