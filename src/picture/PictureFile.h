#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Platform.h"

namespace lumark {

// The temporary picture file in the program folder: a clipboard picture, or a picture of another
// format converted to a bitmap, waiting to be read.
inline constexpr char kTemporaryPictureName[] = "pic.tmp";
std::string TemporaryPicturePath(const std::filesystem::path& programFolder);

// A file whose name ends in ".bmp" or ".tmp", in any letter case, is read as a bitmap directly; any
// other picture goes through the picture loader and the temporary picture file first.
bool ReadAsBitmap(std::string_view path);

// The autosave file of the next job, named after the date and time of the load:
// <program folder>/MM-DD-YYYY_HH-MM-SS.mem, or MM-DD-YYYY_HH-MM-SS_2.mem (_3, ...) when a file of
// that name is there already.
std::string MemPathFor(const std::filesystem::path& programFolder, const LocalDateTime& when);

// A picture file read whole.
struct PictureFileBytes {
  enum class Outcome { Read, TooLong, Unreadable };
  Outcome outcome = Outcome::Unreadable;
  std::vector<uint8_t> bytes;
};

// Reads the file, unless it is longer than a picture file may be (its length is checked first, so a
// huge file is never read).
PictureFileBytes ReadPictureFile(const std::filesystem::path& file);

}  // namespace lumark
