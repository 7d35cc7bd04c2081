#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <filesystem>

namespace lumark {

// The picture loader of the program: Qt's image readers (BMP, JPEG, GIF, PNG and whatever the
// installed plugins add) and its bitmap writer. Needs only Qt GUI, no window.

// The picture in the file, or a null image when no reader can open it.
QImage ReadPicture(const std::filesystem::path& file);

// The picture as an uncompressed 24-bit bitmap with the 40-byte header, as a file or as its bytes.
bool SavePictureAsBitmap(const QImage& picture, const std::filesystem::path& file);
QByteArray BitmapBytes(const QImage& picture);

// Name patterns of every readable format, BMP, JPEG and GIF first: "*.bmp *.BMP *.jpg ...".
QStringList PicturePatterns();

}  // namespace lumark
