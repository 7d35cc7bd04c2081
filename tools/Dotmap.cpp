#include "tools/Dotmap.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "picture/Bmp.h"
#include "picture/Halftone.h"
#include "picture/PictureFile.h"

#ifdef LUMARK_TOOL_WITH_QT
#include "ui/QtPicture.h"
#endif

namespace lumark::tool {

namespace {

constexpr int kDone = 0;
constexpr int kUsage = 1;
constexpr int kRefused = 2;
constexpr int kWrongFileSize = 3;
constexpr int kWriteFailed = 4;

constexpr char kRefusal[] = "Лумарк не может открыть данный файл";

// The bytes of the bitmap to read: the file itself, or the picture converted by the picture loader.
std::optional<std::vector<uint8_t>> BitmapOf(const std::string& path) {
  if (ReadAsBitmap(path)) {
    PictureFileBytes file = ReadPictureFile(path);
    if (file.outcome != PictureFileBytes::Outcome::Read) return std::nullopt;
    return std::move(file.bytes);
  }
#ifdef LUMARK_TOOL_WITH_QT
  QByteArray bitmap = BitmapBytes(ReadPicture(path));
  if (bitmap.isEmpty()) return std::nullopt;
  return std::vector<uint8_t>(bitmap.begin(), bitmap.end());
#else
  return std::nullopt;  // built without the picture loader: bitmaps only
#endif
}

// Through a new file renamed over OUT: a failure or a kill leaves OUT as it was.
bool WritePgm(const std::string& path, int32_t W, int32_t H, const std::vector<uint8_t>& map) {
  const std::string heading = "P5\n" + std::to_string(W) + ' ' + std::to_string(H) + "\n255\n";
  const std::span<const uint8_t> parts[] = {
      std::span(reinterpret_cast<const uint8_t*>(heading.data()), heading.size()),
      std::span(map).first(map.size() - 1)};
  FileSystem files;
  return WriteFileWhole(files, path, parts, 0666);
}

}  // namespace

int Dotmap(std::span<const std::string> arguments) {
  if (arguments.size() != 2) {
    std::cerr << "Использование: lumark-tool dotmap ВХОД ВЫХОД.pgm\n";
    return kUsage;
  }
  const std::string& input = arguments[0];
  const std::string& output = arguments[1];
  try {
    std::optional<std::vector<uint8_t>> bitmap = BitmapOf(input);
    if (!bitmap) {
      std::cerr << kRefusal << '\n';
      return kRefused;
    }
    const BmpHeader header = ReadBmpHeader(*bitmap);
    if (header.verdict == BmpVerdict::WrongFileSize) {
      std::cerr << input << ": размер файла в заголовке не совпадает с длиной файла\n";
      return kWrongFileSize;
    }
    if (header.verdict != BmpVerdict::Readable) {
      std::cerr << kRefusal << '\n';
      return kRefused;
    }
    const int32_t W = header.width;
    const int32_t H = header.height;
    std::vector<uint8_t> map(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, 0);
    DecodeBmpTones(*bitmap, header, map);
    bitmap.reset();
    Halftone(map, W, H);
    if (!WritePgm(output, W, H, map)) {
      std::cerr << output << ": не удалось записать файл: " << std::strerror(errno) << '\n';
      return kWriteFailed;
    }
  } catch (const std::bad_alloc&) {
    std::cerr << input << ": не хватает памяти для карты точек\n";
    return kRefused;
  }
  return kDone;
}

}  // namespace lumark::tool
