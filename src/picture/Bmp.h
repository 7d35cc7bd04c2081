#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace lumark {

// The longest picture file the program reads (50 MiB); a file of exactly this length is read.
inline constexpr uint64_t kMaxPictureFileBytes = 50ull * 1024 * 1024;

// What the header of a bitmap file says about reading it.
enum class BmpVerdict {
  Readable,       // the pixel rows can be decoded
  Refused,        // not a bitmap the program reads: the operator is told
  WrongFileSize,  // the stored file size differs from the file's length: the load ends silently
};

// The facts of a bitmap header that the decoders need. Only a Readable header carries a size.
struct BmpHeader {
  BmpVerdict verdict = BmpVerdict::Refused;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bitCount = 0;  // 1, 8 or 24
};

// Reads the header of a bitmap file held whole in `file`, in the order the load checks it: the
// length limit, the stored file size, the bit count (with the compression in its upper half, so a
// compressed file is refused), then the guards that keep every read and every allocation inside what
// the file describes: a width or height that is not positive, pixel rows or (8 bits) the colour table
// reaching beyond the end of the file.
BmpHeader ReadBmpHeader(std::span<const uint8_t> file);
// The same checks but the stored file size: whether the pixel rows could be decoded at all.
BmpHeader ReadBmpLayout(std::span<const uint8_t> file);

// Decodes the pixel rows of a Readable file into grey tones (0 black ... 255 white), tone of dot
// (x, y) at index x + y * width; `tones` holds at least width * height entries. The rows are stored
// bottom-up, each starting on a 4-byte boundary. `afterRow`, when given, runs after every row.
void DecodeBmpTones(std::span<const uint8_t> file, const BmpHeader& header, std::span<uint8_t> tones,
                    const std::function<void()>& afterRow = {});

}  // namespace lumark
