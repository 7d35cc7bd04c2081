/*
 * Turns one picture file into a dot map on disk and reports the outcome as an exit status. Dotmap
 * checks the arguments, loads the picture with a temporary folder at hand for converted formats,
 * and passes the tones to WritePgm. The output path is not touched until the load has succeeded.
 */
#include "tools/Dotmap.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "picture/DotMapLoad.h"
#include "picture/PictureFile.h"
#include "qtpicture/QtPictureCodec.h"
#include "tools/TemporaryFolder.h"

namespace lumark::tool {

namespace {

constexpr int kDone = 0;
constexpr int kUsage = 1;
constexpr int kRefused = 2;
constexpr int kWrongFileSize = 3;
constexpr int kWriteFailed = 4;

// Through a new file renamed over OUT: a failure or a kill leaves OUT as it was.
bool WritePgm(const std::string& path, int32_t W, int32_t H, const std::vector<uint8_t>& map) {
  // For a map 3 wide and 2 high this is "P5\n3 2\n255\n"; a greatest tone of 255 means one byte
  // for each dot.
  const std::string heading = "P5\n" + std::to_string(W) + ' ' + std::to_string(H) + "\n255\n";
  // Both parts only point into heading and map, so these must live until the write returns.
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
    // A picture of another format than BMP goes through a temporary picture, as in the window.
    const TemporaryFolder folder;
    if (folder.path().empty()) {
      std::cerr << "не удалось создать временную папку\n";
      return kUsage;
    }
    QtPictureCodec codec;
    DotMapLoadSteps quiet;
    DotMapLoad load = LoadDotMap(input, codec, folder.path() / kTemporaryPictureName, quiet);
    if (load.verdict == DotMapVerdict::WrongFileSize) {
      std::cerr << input << ": размер файла в заголовке не совпадает с длиной файла\n";
      return kWrongFileSize;
    }
    if (load.verdict == DotMapVerdict::OutOfMemory) {
      std::cerr << input << ": не хватает памяти для карты точек\n";
      return kRefused;
    }
    // The two verdicts with messages of their own are handled above; whatever else is not Loaded
    // ends here.
    if (load.verdict != DotMapVerdict::Loaded) {
      std::cerr << kPictureRefusal << '\n';
      return kRefused;
    }
    const int32_t W = load.W;
    const int32_t H = load.H;
    const std::vector<uint8_t>& map = load.tones;
    if (!WritePgm(output, W, H, map)) {
      std::cerr << output << ": не удалось записать файл: " << std::strerror(errno) << '\n';
      return kWriteFailed;
    }
  } catch (const std::bad_alloc&) {
    // Memory can also run out outside the load's own check, such as while the heading is built;
    // the user sees the same message and status as for OutOfMemory. The temporary folder has been
    // removed by then.
    std::cerr << input << ": не хватает памяти для карты точек\n";
    return kRefused;
  }
  return kDone;
}

}  // namespace lumark::tool
