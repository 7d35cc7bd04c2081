/*
 * Forwards the codec's calls to the picture functions, keeping the decoded image between opening
 * and saving.
 */
#include "qtpicture/QtPictureCodec.h"

#include "qtpicture/QtPicture.h"

namespace lumark {

bool QtPictureCodec::OpenPicture(int file) {
  QImage image = ReadPicture(file);
  // A failed read returns before the assignment, so the picture opened earlier stays held.
  if (image.isNull()) return false;
  picture_ = std::move(image);
  return true;
}

bool QtPictureCodec::CanOpenPicture(int file) {
  return CanReadPicture(file);
}

bool QtPictureCodec::SavePictureAsBmp(const std::filesystem::path& file) {
  return SaveGreyBitmap(picture_, file);
}

}  // namespace lumark
