#include "picture/DotMapLoad.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "picture/Bmp.h"
#include "picture/Halftone.h"
#include "picture/PictureFile.h"

namespace lumark {

namespace {

DotMapLoad Verdict(DotMapVerdict verdict) {
  DotMapLoad load;
  load.verdict = verdict;
  return load;
}

DotMapLoad DecodeAndHalftone(PictureFileBytes file, const BmpHeader& header, DotMapLoadSteps& steps) {
  DotMapLoad load;
  load.W = header.width;
  load.H = header.height;
  steps.Decoding(load.W, load.H);
  const int64_t dots = static_cast<int64_t>(load.W) * load.H;
  // One entry more than there are dots: a 3 x 2 picture gets 7.
  load.tones.assign(static_cast<std::size_t>(dots) + 1, 0);
  DecodeBmpTones(file.bytes(), header, load.tones, [&steps] { steps.RowDecoded(); });
  // The tones now hold all that is needed, so the file's bytes need not take up memory during the
  // halftone, which works in place.
  file.file.Free();

  steps.HalftoneStarts(dots);
  Halftone(load.tones, load.W, load.H, [&steps](int64_t seedsDone) { steps.HalftoneProgress(seedsDone); });
  load.verdict = DotMapVerdict::Loaded;
  return load;
}

}  // namespace

DotMapLoad LoadDotMap(const std::string& path, PictureCodec& codec, const std::filesystem::path& temporary,
                      DotMapLoadSteps& steps) {
  // Opened once and checked before anything is read: a FIFO, a device or a folder is refused at once
  // instead of holding up the load, and every read comes from the file that was checked.
  UniqueFd picture = OpenPictureFile(path);
  if (!picture) return Verdict(DotMapVerdict::Refused);
  const bool bitmap = ReadAsBitmap(path);
  // A bitmap is decoded by the program itself: the picture loader only says whether it opens it,
  // from its header, and a file longer than any picture file is refused before even that.
  if (bitmap && (TooLongForAPicture(picture) || !codec.CanOpenPicture(picture.get())))
    return Verdict(DotMapVerdict::Refused);
  if (!bitmap && !codec.OpenPicture(picture.get())) return Verdict(DotMapVerdict::Refused);
  std::filesystem::path readPath = path;
  if (!bitmap) {
    // Reading an older temporary picture instead would load the wrong picture.
    if (!codec.SavePictureAsBmp(temporary)) {
      codec.ClearPicture();
      return Verdict(DotMapVerdict::Refused);
    }
    readPath = temporary;
    picture = OpenPictureFile(temporary);
  }
  // The file is read as a bitmap from here on; the opened picture would only hold memory.
  codec.ClearPicture();
  steps.BitmapReady();

  // The temporary picture is deleted once read, or when it cannot be.
  const auto removeTemporary = [&] {
    std::error_code ignored;
    if (readPath == temporary) std::filesystem::remove(temporary, ignored);
  };
  try {
    PictureFileBytes file = ReadPictureFile(picture);
    removeTemporary();
    if (file.outcome != PictureFileBytes::Outcome::Read) return Verdict(DotMapVerdict::Refused);

    const BmpHeader header = ReadBmpHeader(file.bytes());
    if (header.verdict == BmpVerdict::WrongFileSize) {
      // A file cut short is no picture at all, and the operator is told so; one whose pixels are
      // all there ends the load silently for its wrong stored size.
      const bool decodable = ReadBmpLayout(file.bytes()).verdict == BmpVerdict::Readable;
      return Verdict(decodable ? DotMapVerdict::WrongFileSize : DotMapVerdict::Refused);
    }
    if (header.verdict != BmpVerdict::Readable) return Verdict(DotMapVerdict::Refused);
    return DecodeAndHalftone(std::move(file), header, steps);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  removeTemporary();
  return Verdict(DotMapVerdict::OutOfMemory);
}

}  // namespace lumark
