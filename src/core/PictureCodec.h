#pragma once

#include <filesystem>

namespace lumark {

// The picture loader of the platform: opens a picture file of any format it knows (at least BMP,
// JPEG and GIF) and saves the opened picture as a bitmap that the program reads.
class PictureCodec {
 public:
  virtual ~PictureCodec() = default;

  // Takes the picture in `file`, a regular file already open for reading (read from its start; the
  // caller keeps it and closes it), as the loaded picture; false when it cannot. The format is told
  // by the file's bytes. Nothing is opened by name: what stands at the name now may not be the file
  // that was checked.
  virtual bool OpenPicture(int file) = 0;
  // Whether OpenPicture would take the picture in `file`, judged from as little of it as the loader
  // can: a bitmap that the program decodes itself needs no picture of its own. Nothing is kept.
  virtual bool CanOpenPicture(int file) {
    if (!OpenPicture(file)) return false;
    ClearPicture();
    return true;
  }
  // Saves the loaded picture as an uncompressed 8-bit bitmap whose colour table entry i is grey i,
  // each pixel's byte the tone of its colour; false when there is none or it cannot be written.
  virtual bool SavePictureAsBmp(const std::filesystem::path& file) = 0;
  // Forgets the loaded picture.
  virtual void ClearPicture() = 0;
};

}  // namespace lumark
