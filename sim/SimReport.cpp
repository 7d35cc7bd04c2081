/*
 * Writes out what a machine has done: its counters as JSON text, its strikes as a log and as a
 * picture. The functions share no state and read only what they are given; the two writers return
 * false with a reason in error when the file cannot be written.
 */
#include "sim/SimReport.h"

#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <vector>

namespace sim {

namespace fs = std::filesystem;

std::string ReportLine(int index, const MachineCounters& c) {
  // The fixed text is about 100 characters and the eight numbers need at most 151, so the line
  // fits.
  char line[400];
  std::snprintf(line, sizeof line,
                "{\"index\":%d,\"strikes\":%" PRId64 ",\"double_strikes\":%" PRId64 ",\"moves\":%" PRId64
                ",\"bytes_in\":%" PRId64 ",\"check_errors\":%" PRId64 ",\"busy_ms\":%" PRId64
                ",\"starved_ms\":%" PRId64 "}",
                index, c.strikes, c.doubleStrikes, c.moves, c.bytesIn, c.checkErrors, c.busyUs / 1000,
                c.starvedUs / 1000);
  return line;
}

bool WriteStrikeLog(const fs::path& file, std::span<const StrikeRecord> strikes, std::string* error) {
  std::ofstream out(file);
  for (const StrikeRecord& s : strikes) {
    char line[64];
    // Whole-number arithmetic keeps the microseconds exact: 1234567 becomes 1234.567, and 5
    // becomes 0.005 thanks to the zero padding.
    std::snprintf(line, sizeof line, "%u %u %" PRId64 ".%03" PRId64 "\n", unsigned{s.x}, unsigned{s.y},
                  s.timeUs / 1000, s.timeUs % 1000);
    out << line;
  }
  // Buffered write errors show in the stream only after the flush. A failed open is caught by the
  // same test.
  out.flush();
  if (!out) *error = "cannot write " + file.string();
  return static_cast<bool>(out);
}

bool WriteWorkpiecePicture(const fs::path& file, std::span<const StrikeRecord> strikes, std::string* error) {
  // Without strikes all four stay 0, which gives a picture of one white pixel.
  unsigned left = 0, top = 0, right = 0, bottom = 0;
  if (!strikes.empty()) {
    left = top = 0xFFFF;
    for (const StrikeRecord& s : strikes) {
      left = std::min(left, s.x / 2u);
      top = std::min(top, s.y / 2u);
      right = std::max(right, s.x / 2u);
      bottom = std::max(bottom, s.y / 2u);
    }
  }
  // Both edges count: strikes at x 100 and 105 fall in columns 50 and 52, so the width is 3.
  const png_uint_32 width = right - left + 1;
  const png_uint_32 height = bottom - top + 1;
  std::vector<png_byte> pixels(std::size_t{width} * height, 255);
  for (const StrikeRecord& s : strikes)
    pixels[std::size_t{s.y / 2u - top} * width + (s.x / 2u - left)] = 0;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  if (png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
    *error = "cannot write " + file.string() + ": " + image.message;
    return false;
  }
  return true;
}

fs::path FileForMachine(const fs::path& file, int machine, int count) {
  if (count <= 1) return file;
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, "-%02d", machine);
  fs::path named = file;
  // The number goes before the last extension only: "a.tar.gz" becomes "a.tar-03.gz", and "log"
  // becomes "log-03".
  named.replace_filename(file.stem().string() + suffix + file.extension().string());
  return named;
}

}  // namespace sim
