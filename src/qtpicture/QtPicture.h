#pragma once

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <span>

namespace lumark {

// The picture loader of the program: Qt's image readers (BMP, JPEG, GIF, PNG and whatever the
// installed plugins add). Needs only Qt GUI, no window.

// The picture in `file`, a file open for reading that is read from its start and left open, or a
// null image when no reader can open it or when it has more pixels than a picture file the program
// reads may hold (one byte a pixel in the temporary picture). The readers tell the format by the
// file's bytes.
QImage ReadPicture(int file);

// Whether ReadPicture would read the picture in `file`, judged from its header alone: the format and
// the size, without decoding a pixel.
bool CanReadPicture(int file);

// The grey tone of every pixel of a row (y = 0 the top row), as the bitmap decoder computes it from
// the pixel's colour, weighted by its opacity: a transparent pixel is 0, nothing to strike.
void GreyRow(const QImage& picture, int y, std::span<uint8_t> tones);

// The picture as an uncompressed 8-bit bitmap whose colour table entry i is grey i, each pixel the
// tone GreyRow gives it. False for a null picture or a file that cannot be written.
bool SaveGreyBitmap(const QImage& picture, const std::filesystem::path& file);

// Name patterns of every readable format, BMP, JPEG and GIF first: "*.bmp *.BMP *.jpg ...".
QStringList PicturePatterns();

}  // namespace lumark
