#include "qtpicture/QtPicture.h"

#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <array>

#include "picture/Bmp.h"
#include "picture/GreyBitmap.h"
#include "picture/Tone.h"

namespace lumark {

namespace {

// Qt's readers refuse on their own any picture whose decoded pixels take more memory than a limit
// of theirs (128 MB by default, an 8000 x 8000 picture). The program's own rule, the length of the
// temporary picture, is what decides: the limit is raised to what the largest picture that rule
// admits takes in Qt's widest format, 8 bytes a pixel.
constexpr int kAllocationLimitMb = static_cast<int>(8 * kMaxPictureFileBytes / (1024 * 1024)) + 1;

// Rows that Qt converts at a time for a pixel format read neither directly nor by colour table.
constexpr int kBandRows = 64;

// One colour channel of a pixel, 0 to 255.
unsigned Channel(int value) {
  return static_cast<unsigned>(value);
}

void GreyRowOfColours(const QRgb* pixels, std::span<uint8_t> tones) {
  for (std::size_t x = 0; x < tones.size(); ++x) {
    const QRgb p = pixels[x];
    tones[x] = ToneOf(Channel(qBlue(p)), Channel(qGreen(p)), Channel(qRed(p)), Channel(qAlpha(p)));
  }
}

// The tone of every entry of a colour table, at its index.
std::array<uint8_t, 256> GreysOfTable(const QList<QRgb>& table) {
  std::array<uint8_t, 256> greys{};
  for (qsizetype i = 0; i < table.size() && i < 256; ++i) {
    const QRgb c = table[i];
    greys[static_cast<std::size_t>(i)] =
        ToneOf(Channel(qBlue(c)), Channel(qGreen(c)), Channel(qRed(c)), Channel(qAlpha(c)));
  }
  return greys;
}

// A reader of the picture in an open file, from its start.
class FileReader {
 public:
  explicit FileReader(int file) {
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    opened_ = ::lseek(file, 0, SEEK_SET) == 0 &&
              device_.open(file, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    reader_.setDevice(&device_);
    reader_.setAutoTransform(false);  // one pixel of the file is one dot, as it is stored
  }

  // Whether the header names a format the readers know and a size the program takes: a picture
  // that the temporary picture could not hold is refused before it is decoded.
  bool Acceptable() {
    if (!opened_ || !reader_.canRead()) return false;
    const QSize size = reader_.size();
    return !size.isValid() || GreyBitmapLength(size.width(), size.height()) <= kMaxPictureFileBytes;
  }
  QImage Read() { return reader_.read(); }

 private:
  QFile device_;
  QImageReader reader_;
  bool opened_ = false;
};

}  // namespace

QImage ReadPicture(int file) {
  FileReader reader(file);
  if (!reader.Acceptable()) return {};
  return reader.Read();
}

bool CanReadPicture(int file) {
  return FileReader(file).Acceptable();
}

void GreyRow(const QImage& picture, int y, std::span<uint8_t> tones) {
  const uchar* line = picture.constScanLine(y);
  switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      GreyRowOfColours(reinterpret_cast<const QRgb*>(line), tones);
      return;
    case QImage::Format_Grayscale8:
      std::copy_n(line, tones.size(), tones.begin());  // a grey g is the colour (g, g, g)
      return;
    case QImage::Format_Indexed8: {
      const std::array<uint8_t, 256> greys = GreysOfTable(picture.colorTable());
      for (std::size_t x = 0; x < tones.size(); ++x)
        tones[x] = greys[line[x]];
      return;
    }
    default: {
      const QImage row = picture.copy(0, y, picture.width(), 1).convertToFormat(QImage::Format_ARGB32);
      GreyRowOfColours(reinterpret_cast<const QRgb*>(row.constScanLine(0)), tones);
      return;
    }
  }
}

bool SaveGreyBitmap(const QImage& picture, const std::filesystem::path& file) {
  if (picture.isNull()) return false;
  const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32 ||
                      picture.format() == QImage::Format_Grayscale8 ||
                      picture.format() == QImage::Format_Indexed8;
  if (direct) {
    return WriteGreyBitmap(file, picture.width(), picture.height(),
                           [&picture](int32_t y, std::span<uint8_t> tones) { GreyRow(picture, y, tones); });
  }
  // Other formats are converted a band of rows at a time, so that no second copy of a large
  // picture is held.
  QImage band;
  int bandTop = -kBandRows;
  return WriteGreyBitmap(file, picture.width(), picture.height(), [&](int32_t y, std::span<uint8_t> tones) {
    if (y < bandTop || y >= bandTop + kBandRows) {
      bandTop = y / kBandRows * kBandRows;
      band = picture.copy(0, bandTop, picture.width(), std::min(kBandRows, picture.height() - bandTop))
                 .convertToFormat(QImage::Format_ARGB32);
    }
    GreyRow(band, y - bandTop, tones);
  });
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
