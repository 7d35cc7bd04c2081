/*
 * Checks how BMP files are judged and turned into tones, using small files built in memory.
 * ReadBmpHeader gives the verdict and the measures, and DecodeBmpTones then fills an array of
 * width x height tones from them. The refusal tests start from a good file and overwrite a header
 * field with PutU32. A test that changes the length also rewrites the size field at offset 2 where
 * the file still has one, because a mismatch there would give WrongFileSize before the fault under
 * test is looked at.
 */
#include <gtest/gtest.h>

#include <vector>

#include "picture/Bmp.h"
#include "support/BmpFiles.h"

namespace lumark {
namespace {

using testing::Bgr;

// Returns the tones row by row from the top, so dot (x, y) is at x + width * y. The verdict is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> Tones(const std::vector<uint8_t>& file) {
  const BmpHeader header = ReadBmpHeader(file);
  EXPECT_EQ(header.verdict, BmpVerdict::Readable);
  std::vector<uint8_t> tones(static_cast<std::size_t>(header.width) *
                             static_cast<std::size_t>(header.height));
  DecodeBmpTones(file, header, tones);
  return tones;
}

TEST(Bmp, TwentyFourBitRowsArePaddedAndStoredBottomUp) {
  // Three pixels a row: 9 bytes and 3 of padding. The rounded mean of blue, green and red.
  const auto file = testing::Bmp24(3, 2, [](int32_t x, int32_t y) {
    return Bgr{static_cast<uint8_t>(10 * x), static_cast<uint8_t>(100 * y), 1};
  });
  EXPECT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(Tones(file), (std::vector<uint8_t>{0, 4, 7, 34, 37, 40}));
  // (0 + 0 + 1 + 1) / 3 = 0; (10 + 0 + 1 + 1) / 3 = 4; (0 + 100 + 1 + 1) / 3 = 34
}

TEST(Bmp, EightBitTonesComeFromTheColourTable) {
  std::array<Bgr, 256> palette{};
  palette[3] = {30, 60, 91};       // (181 + 1) / 3 = 60
  palette[200] = {255, 255, 254};  // (764 + 1) / 3 = 255
  const auto file = testing::Bmp8(5, 1, palette, [](int32_t x, int32_t) { return x % 2 ? 200 : 3; });
  EXPECT_EQ(Tones(file), (std::vector<uint8_t>{60, 255, 60, 255, 60}));
}

TEST(Bmp, OneBitSetBitsAreFullToneWhateverTheColourTableSays) {
  // A decoder that went by this table would give the opposite tones.
  const std::array<Bgr, 2> inverted{Bgr{255, 255, 255}, Bgr{0, 0, 0}};  // index 1 black
  // Ten pixels take two bytes a row, so the second byte is used only in part.
  const auto file = testing::Bmp1(10, 2, inverted, [](int32_t x, int32_t y) { return (x + y) % 3 == 0; });
  const auto tones = Tones(file);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(tones[static_cast<std::size_t>(x + 10 * y)], (x + y) % 3 == 0 ? 255 : 0) << x << "," << y;
}

TEST(Bmp, TheLastRowNeedsNoPadding) {
  auto file = testing::GreyBmp24(3, 2, 90);
  // A row is 9 bytes and 3 of padding; the file shrinks from 78 to 75 bytes and loses only the
  // padding of the row stored last.
  file.resize(file.size() - 3);
  testing::PutU32(file, 2, static_cast<uint32_t>(file.size()));
  EXPECT_EQ(Tones(file), std::vector<uint8_t>(6, 90));
}

TEST(Bmp, HeadersThatAreRefused) {
  struct Case {
    const char* what;
    std::size_t at;
    uint32_t value;
  };
  // Width is at 18, height at 22 and the bit count at 28. The bit count has only 16 bits, so a
  // 32-bit value there also sets the lower half of the compression field: 8 | 1u << 16 means 8
  // bits with compression 1.
  const Case cases[] = {
      {"4 bits", 28, 4},
      {"16 bits", 28, 16},
      {"32 bits", 28, 32},
      {"run-length 8 bits", 28, 8 | 1u << 16},
      {"negative width", 18, static_cast<uint32_t>(-4)},
      {"negative height (top-down rows)", 22, static_cast<uint32_t>(-2)},
      {"zero width", 18, 0},
      {"rows beyond the end", 22, 3},
      {"huge width", 18, 0x7FFFFFFF},
      {"huge height", 22, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    auto file = testing::GreyBmp24(4, 2, 50);
    testing::PutU32(file, c.at, c.value);
    EXPECT_EQ(ReadBmpHeader(file).verdict, BmpVerdict::Refused) << c.what;
  }
}

TEST(Bmp, AnEightBitFileNeedsItsWholeColourTable) {
  std::array<Bgr, 256> palette{};
  auto file = testing::Bmp8(1, 1, palette, [](int32_t, int32_t) { return 0; });
  ASSERT_EQ(ReadBmpHeader(file).verdict, BmpVerdict::Readable);
  // A 24-bit file's worth of bytes with the bit count of 8: the table would reach beyond the end.
  auto short8 = testing::GreyBmp24(2, 2, 0);
  // The table alone would need 256 * 4 = 1024 bytes behind the 54 of the headers, and this file
  // has 70 in all.
  testing::PutU32(short8, 28, 8);
  EXPECT_EQ(ReadBmpHeader(short8).verdict, BmpVerdict::Refused);
}

TEST(Bmp, AWrongFileSizeIsToldApartFromARefusal) {
  auto file = testing::GreyBmp24(2, 2, 50);
  testing::PutU32(file, 2, static_cast<uint32_t>(file.size() + 1));
  EXPECT_EQ(ReadBmpHeader(file).verdict, BmpVerdict::WrongFileSize);
  // The size is checked before the bit count.
  testing::PutU32(file, 28, 32);
  EXPECT_EQ(ReadBmpHeader(file).verdict, BmpVerdict::WrongFileSize);
}

TEST(Bmp, FilesTooShortForTheirHeaderAreRefused) {
  const auto whole = testing::GreyBmp24(1, 1, 50);
  for (std::size_t length : {0u, 3u, 6u, 20u, 31u, 54u}) {
    std::vector<uint8_t> file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    // The size field takes bytes 2 to 5, so it can be made to match only from a length of 6 on. At
    // 54 the headers are complete and just the pixel is missing.
    if (length >= 6) testing::PutU32(file, 2, static_cast<uint32_t>(length));
    EXPECT_EQ(ReadBmpHeader(file).verdict, BmpVerdict::Refused) << length;
  }
}

TEST(Bmp, TheLengthLimitIsFiftyMebibytes) {
  auto file = testing::GreyBmp24(1, 1, 50);
  // Bytes behind the last row do no harm, so a one-pixel picture can be stretched to exactly the
  // limit, which is still allowed.
  file.resize(kMaxPictureFileBytes);
  testing::PutU32(file, 2, static_cast<uint32_t>(file.size()));
  EXPECT_EQ(ReadBmpHeader(file).verdict, BmpVerdict::Readable);
  file.push_back(0);
  testing::PutU32(file, 2, static_cast<uint32_t>(file.size()));
  EXPECT_EQ(ReadBmpHeader(file).verdict, BmpVerdict::Refused);
}

}  // namespace
}  // namespace lumark
