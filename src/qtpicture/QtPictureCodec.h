#pragma once

#include <QImage>

#include "core/PictureCodec.h"

namespace lumark {

// The program's picture loader over Qt's image readers, holding the opened picture.
class QtPictureCodec : public PictureCodec {
 public:
  bool OpenPicture(int file) override;
  bool CanOpenPicture(int file) override;
  bool SavePictureAsBmp(const std::filesystem::path& file) override;
  void ClearPicture() override { picture_ = QImage(); }

  // A picture from elsewhere (the clipboard) as the opened one.
  void Take(QImage picture) { picture_ = std::move(picture); }

 private:
  QImage picture_;
};

}  // namespace lumark
