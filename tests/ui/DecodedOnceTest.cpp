#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/Bmp.h"
#include "picture/DotMapLoad.h"
#include "picture/PictureFile.h"
#include "qtpicture/QtPictureCodec.h"
#include "support/BmpFiles.h"
#include "support/FakePlatform.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

// Qt's picture loader, counting what it is asked to do.
struct CountingCodec : QtPictureCodec {
  bool OpenPicture(int file) override {
    ++decoded;
    return QtPictureCodec::OpenPicture(file);
  }
  bool CanOpenPicture(int file) override {
    ++asked;
    return QtPictureCodec::CanOpenPicture(file);
  }
  int decoded = 0;
  int asked = 0;
};

// A bitmap is decoded once, by the program: Qt's loader only reads its header, and a file too long
// for a picture is refused before even that. A picture of another format is decoded once, by Qt.
TEST(DecodedOnce, ABitmapIsReadByTheProgramAloneAndOtherPicturesByTheLoaderAlone) {
  testing::FakePlatform folder;
  const fs::path dir = folder.ProgramFolder();
  testing::WriteFile(dir / "photo.bmp", testing::GreyBmp24(5, 4, 200));
  testing::WriteFile(dir / "text.bmp", std::vector<uint8_t>{'n', 'o', ' ', 'p', 'i', 'c'});
  auto header = testing::GreyBmp24(2, 2, 0);
  testing::WriteFile(dir / "long.bmp", header);
  ASSERT_EQ(::truncate((dir / "long.bmp").c_str(), static_cast<off_t>(kMaxPictureFileBytes + 1)), 0);
  QImage png(5, 4, QImage::Format_RGB32);
  png.fill(qRgb(200, 200, 200));
  ASSERT_TRUE(png.save(QString::fromStdString((dir / "photo.png").string()), "PNG"));

  struct Case {
    const char* file;
    DotMapVerdict verdict;
    int asked;
    int decoded;
  };
  const Case cases[] = {
      {"photo.bmp", DotMapVerdict::Loaded, 1, 0},
      {"text.bmp", DotMapVerdict::Refused, 1, 0},
      {"long.bmp", DotMapVerdict::Refused, 0, 0},
      {"photo.png", DotMapVerdict::Loaded, 0, 1},
  };
  for (const Case& c : cases) {
    CountingCodec codec;
    DotMapLoadSteps steps;
    const DotMapLoad load = LoadDotMap((dir / c.file).string(), codec, dir / kTemporaryPictureName, steps);
    EXPECT_EQ(load.verdict, c.verdict) << c.file;
    EXPECT_EQ(codec.asked, c.asked) << c.file;
    EXPECT_EQ(codec.decoded, c.decoded) << c.file;
    if (c.verdict == DotMapVerdict::Loaded) {
      EXPECT_EQ(load.W, 5) << c.file;
    }
  }
}

}  // namespace
}  // namespace lumark
