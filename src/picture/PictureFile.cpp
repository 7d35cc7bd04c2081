#include "picture/PictureFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "picture/Bmp.h"

namespace lumark {

namespace {

bool Taken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string TemporaryPicturePath(const std::filesystem::path& programFolder) {
  return (programFolder / kTemporaryPictureName).string();
}

bool ReadAsBitmap(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ending(path.substr(path.size() - 4));
  for (char& c : ending) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ending == ".BMP" || ending == ".TMP";
}

std::string MemPathFor(const std::filesystem::path& programFolder, const LocalDateTime& when) {
  // The time's colons become hyphens; the folder is kept as it is, since a colon is a valid character
  // of a folder name here.
  char name[64];
  std::snprintf(name, sizeof name, "%02d-%02d-%04d_%02d-%02d-%02d.mem", when.month, when.day, when.year,
                when.hour, when.minute, when.second);
  std::string folder = programFolder.string();
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  // A file of that name is another job's, of a load within the same second: the new job's name
  // gets a number behind the time instead of taking that file over.
  const std::string stem = folder + "/" + std::string(name, std::strlen(name) - 4);
  std::string path = stem + ".mem";
  for (int n = 2; Taken(path); ++n)
    path = stem + "_" + std::to_string(n) + ".mem";
  return path;
}

PictureFileBytes ReadPictureFile(const std::filesystem::path& file) {
  PictureFileBytes result;
  std::error_code error;
  // The temporary picture is the program's own file: it is not read through a link.
  if (file.filename() == kTemporaryPictureName &&
      std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)))
    return result;
  const auto length = std::filesystem::file_size(file, error);
  if (error) return result;
  if (length > kMaxPictureFileBytes) {
    result.outcome = PictureFileBytes::Outcome::TooLong;
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return result;
  result.bytes.resize(static_cast<std::size_t>(length));
  in.read(reinterpret_cast<char*>(result.bytes.data()), static_cast<std::streamsize>(length));
  // A file that changed its length meanwhile is read as far as it goes, with its new length.
  result.bytes.resize(static_cast<std::size_t>(in.gcount()));
  result.outcome = PictureFileBytes::Outcome::Read;
  return result;
}

}  // namespace lumark
