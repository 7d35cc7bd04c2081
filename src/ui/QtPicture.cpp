#include "ui/QtPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

namespace lumark {

namespace {

// Qt writes an image of 32-bit pixels as a 24-bit bitmap. An indexed, grey or 1-bit image would be
// written with fewer bits, some of which (4 bits, or a short colour table) the program does not read.
QImage AsRgb32(const QImage& picture) {
  return picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QImage ReadPicture(const std::filesystem::path& file) {
  QImageReader reader(QString::fromStdString(file.string()));
  reader.setAutoTransform(false);  // one pixel of the file is one dot, as it is stored
  return reader.read();
}

bool SavePictureAsBitmap(const QImage& picture, const std::filesystem::path& file) {
  if (picture.isNull()) return false;
  QImageWriter writer(QString::fromStdString(file.string()), "bmp");
  return writer.write(AsRgb32(picture));
}

QByteArray BitmapBytes(const QImage& picture) {
  QByteArray bytes;
  if (picture.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "bmp");
  if (!writer.write(AsRgb32(picture))) bytes.clear();
  return bytes;
}

QStringList PicturePatterns() {
  QStringList formats{"bmp", "jpg", "jpeg", "gif"};
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    const QString name = QString::fromLatin1(format).toLower();
    if (!formats.contains(name)) formats.append(name);
  }
  QStringList patterns;
  for (const QString& name : formats) {
    patterns.append("*." + name);
    patterns.append("*." + name.toUpper());
  }
  return patterns;
}

}  // namespace lumark
