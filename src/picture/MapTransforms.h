#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumark {

// The turns of the rotate buttons.
enum class Turn : int16_t { CounterClockwise = 0, Half = 1, Clockwise = 2 };

// The W x H map turned: a quarter turn gives an H x W map. Dot (nx, ny) of the new map is at
// nx + ny * new width.
std::vector<uint8_t> TurnedMap(std::span<const uint8_t> tones, int32_t W, int32_t H, Turn turn);

// The part of the W x H map that is `width` x `height` dots from (left, top); the part lies inside
// the map.
std::vector<uint8_t> CroppedMap(std::span<const uint8_t> tones, int32_t W, int32_t left, int32_t top,
                                int32_t width, int32_t height);

// Every tone v becomes 255 - v: strike dots and gaps swap, a residue stays a residue.
void InvertTones(std::span<uint8_t> tones);

// A crop margin typed in millimetres, in dots at the machine resolution (dots per metre).
int32_t MarginDots(std::string_view millimetres, int32_t dotsPerMetre);

// The text of a single-precision number as the margin boxes show it: "." as the decimal point, a
// whole number without a decimal part (2), a fraction with up to seven significant digits (2.5).
std::string SingleText(float value);

}  // namespace lumark
