/*
 * Builds an 8-bit grey bitmap from tones a callback supplies, so no whole picture is held in
 * memory. WriteGreyBitmap checks the size, creates the file afresh, writes the headers with the
 * colour table, then asks for the rows one by one, lowest first. GreyBitmapLength serves both that
 * check and the length fields in the headers, so the two agree.
 */
#include "picture/GreyBitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace lumark {

namespace {

constexpr uint32_t kHeadersBytes = 14 + 40;
constexpr uint32_t kColourTableBytes = 256 * 4;
constexpr uint32_t kRowsAt = kHeadersBytes + kColourTableBytes;

// Each stored row is padded to a multiple of 4 bytes: width 5 takes 8, width 8 stays 8.
uint64_t RowStride(int64_t width) {
  return (static_cast<uint64_t>(width) + 3) / 4 * 4;
}

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  PutU16(at, value);
  PutU16(at + 2, value >> 16);
}

std::array<uint8_t, kRowsAt> Headers(int32_t width, int32_t height) {
  std::array<uint8_t, kRowsAt> h{};
  const auto length = static_cast<uint32_t>(GreyBitmapLength(width, height));
  h[0] = 'B';
  h[1] = 'M';
  PutU32(&h[2], length);
  // Low byte first: 14 + 40 + 1024 = 1078 is stored as 36 04 00 00 in hex.
  PutU32(&h[10], kRowsAt);
  PutU32(&h[14], 40);
  PutU32(&h[18], static_cast<uint32_t>(width));
  PutU32(&h[22], static_cast<uint32_t>(height));  // positive: the rows are stored bottom-up
  PutU16(&h[26], 1);                              // planes
  PutU16(&h[28], 8);                              // bits a pixel; no compression above them
  PutU32(&h[34], length - kRowsAt);
  PutU32(&h[46], 256);  // colours in the table
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* entry = &h[kHeadersBytes + 4 * i];  // blue, green, red, reserved
    entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
  }
  return h;
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

uint64_t GreyBitmapLength(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return kRowsAt;
  return kRowsAt + RowStride(width) * static_cast<uint64_t>(height);
}

bool WriteGreyBitmap(const std::filesystem::path& file, int32_t width, int32_t height,
                     const GreyRowFill& row) {
  // The length field has 32 bits, so a longer picture is refused here, before an existing file is
  // removed.
  if (width <= 0 || height <= 0 || GreyBitmapLength(width, height) > UINT32_MAX) return false;
  bool written = false;
  {
    // A link standing where the file goes is replaced, never followed.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::unique_ptr<std::FILE, CloseFile> out(::fdopen(fd, "wb"));
    if (!out) {
      ::close(fd);
      return false;
    }
    const auto headers = Headers(width, height);
    written = std::fwrite(headers.data(), 1, headers.size(), out.get()) == headers.size();
    std::vector<uint8_t> stored(RowStride(width), 0);  // the padding behind the pixels stays 0
    const std::span<uint8_t> tones(stored.data(), static_cast<std::size_t>(width));
    // One buffer serves all rows: a tone the callback leaves unset keeps the value of the row
    // written before.
    for (int32_t y = height - 1; written && y >= 0; --y) {
      row(y, tones);
      written = std::fwrite(stored.data(), 1, stored.size(), out.get()) == stored.size();
    }
    // Closing flushes buffered bytes, so a full disk may show only here. It stands before && to
    // run even after a failed write, and release() prevents a second close.
    written = std::fclose(out.release()) == 0 && written;
  }
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  return written;
}

}  // namespace lumark
