#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/PictureCodec.h"

namespace lumark {

// What the operator is told of a picture the program cannot read.
inline constexpr char kPictureRefusal[] = "Лумарк не может открыть данный файл";

enum class DotMapVerdict {
  Loaded,
  Refused,        // not a picture the program reads
  WrongFileSize,  // a bitmap whose stored file size is not its length: the load ends silently
  OutOfMemory,    // the map of the picture cannot be held
};

// What the caller does between the steps of a load; each step does nothing unless overridden.
class DotMapLoadSteps {
 public:
  virtual ~DotMapLoadSteps() = default;
  // The picture stands as a bitmap file now; it is read next.
  virtual void BitmapReady() {}
  // The bitmap's header is good: a map of width x height is made from its rows next.
  virtual void Decoding(int32_t /*width*/, int32_t /*height*/) {}
  virtual void RowDecoded() {}
  virtual void HalftoneStarts(int64_t /*dots*/) {}
  virtual void HalftoneProgress(int64_t /*seedsDone*/) {}
};

struct DotMapLoad {
  DotMapVerdict verdict = DotMapVerdict::Refused;
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint8_t> tones;  // W * H + 1: the strike map, a spare entry at the end
};

// A picture file to its dot map, as the window and lumark-tool both load it. The file is opened
// once, without waiting, and only a regular file is taken (a FIFO, a device, a folder is refused at
// once); the codec reads the picture from that open file (one it cannot read is refused); a file
// whose name does not end in ".bmp" or ".tmp" is saved as a bitmap to `temporary`, which is read and
// then deleted, while a bitmap is read from the file opened first; the bitmap is decoded into grey
// tones and the halftone turns them into strikes.
DotMapLoad LoadDotMap(const std::string& path, PictureCodec& codec, const std::filesystem::path& temporary,
                      DotMapLoadSteps& steps);

}  // namespace lumark
