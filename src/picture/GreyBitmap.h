#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace lumark {

// The length of an uncompressed 8-bit bitmap of width x height pixels with its full colour table:
// one byte a pixel, so pictures of up to about 52 million pixels stay within the length a picture
// file may have.
uint64_t GreyBitmapLength(int64_t width, int64_t height);

// Fills the tones of one picture row (y = 0 the top row), one byte a pixel.
using GreyRowFill = std::function<void(int32_t y, std::span<uint8_t> tones)>;

// Writes an uncompressed 8-bit bitmap with the 40-byte header and a colour table whose entry i is
// grey i, so that each pixel byte decodes to itself as its tone. False when the file cannot be
// written whole; no partial file is left then.
bool WriteGreyBitmap(const std::filesystem::path& file, int32_t width, int32_t height,
                     const GreyRowFill& row);

}  // namespace lumark
