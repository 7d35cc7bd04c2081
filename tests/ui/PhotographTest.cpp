#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BmpFiles.h"
#include "ui/PictureWindow.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit status.
int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A real photograph: ImageMagick's built-in picture of a rose, scaled to width x height and written
// in the format the file's name asks for.
fs::path Photograph(const fs::path& file, int width, int height, const std::string& options = "") {
  const std::string command = "convert rose: -resize " + std::to_string(width) + "x" +
                              std::to_string(height) + "! " + options + " '" + file.string() + "'";
  EXPECT_EQ(Shell(command), 0) << command;
  return file;
}

std::vector<uint8_t> Dots(const State& s) {
  return {s.Tones.begin(), s.Tones.begin() + static_cast<std::ptrdiff_t>(s.W) * s.H};
}

// lumark-tool dotmap IN OUT.pgm: its exit status, and the dots of the map it wrote.
struct ToolMap {
  int status = -1;
  std::vector<uint8_t> dots;
};

ToolMap ToolDotmap(const fs::path& in, int width, int height) {
  const fs::path out = in.parent_path() / "map.pgm";
  ToolMap map;
  map.status = Shell(std::string(LUMARK_TOOL_PATH) + " dotmap '" + in.string() + "' '" + out.string() +
                     "' 2>/dev/null");
  if (map.status != 0) return map;
  const std::vector<uint8_t> pgm = testing::ReadFile(out);
  const std::string heading = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  EXPECT_EQ(std::string(pgm.begin(), pgm.begin() + static_cast<std::ptrdiff_t>(heading.size())), heading);
  map.dots.assign(pgm.begin() + static_cast<std::ptrdiff_t>(heading.size()), pgm.end());
  return map;
}

TEST(Photographs, ALargeJpegLoadsInTheWindowAndTheToolAlike) {
  PictureWindow w;
  // 24 million pixels: three times what a 24-bit temporary picture could hold.
  const fs::path photo = Photograph(w.pictures / "photo.jpg", 6000, 4000, "-quality 90");
  w.program.state.PicturePath = photo.string();
  w.Ticks();
  ASSERT_FALSE(w.Refused());
  ASSERT_EQ(w.program.state.W, 6000);
  ASSERT_EQ(w.program.state.H, 4000);
  const ToolMap tool = ToolDotmap(photo, 6000, 4000);
  ASSERT_EQ(tool.status, 0);
  EXPECT_TRUE(tool.dots == Dots(w.program.state)) << "the tool and the window give different maps";
}

TEST(Photographs, TheEightBitTemporaryPictureGivesTheMapOfTheTwentyFourBitBitmap) {
  PictureWindow w;
  const fs::path png = Photograph(w.pictures / "photo.png", 3000, 3000);
  const fs::path bmp = w.pictures / "photo.bmp";
  ASSERT_EQ(
      Shell("convert '" + png.string() + "' -type TrueColor -compress None 'BMP3:" + bmp.string() + "'"), 0);
  ASSERT_EQ(testing::U32(testing::ReadFile(bmp), 28), 24u) << "a 24-bit bitmap of the same pixels";

  w.program.state.PicturePath = bmp.string();
  w.Ticks();
  ASSERT_FALSE(w.Refused());
  const std::vector<uint8_t> fromBitmap = Dots(w.program.state);
  w.program.state.PicturePath = png.string();
  w.Ticks();
  ASSERT_FALSE(w.Refused());
  ASSERT_EQ(w.program.state.W, 3000);
  EXPECT_TRUE(Dots(w.program.state) == fromBitmap) << "the maps differ";
}

TEST(Photographs, ATransparentBackgroundIsNothingToStrike) {
  PictureWindow w;
  // A white square on a transparent background whose pixels are stored white, as logos often are.
  QImage logo(60, 40, QImage::Format_ARGB32);
  logo.fill(qRgba(255, 255, 255, 0));
  QPainter(&logo).fillRect(20, 10, 20, 20, Qt::white);
  const fs::path file = w.pictures / "logo.png";
  ASSERT_TRUE(logo.save(QString::fromStdString(file.string())));
  w.program.state.PicturePath = file.string();
  w.Ticks();
  ASSERT_FALSE(w.Refused());
  const State& s = w.program.state;
  for (int32_t y = 0; y < s.H; ++y) {
    for (int32_t x = 0; x < s.W; ++x) {
      const bool square = x >= 20 && x < 40 && y >= 10 && y < 30;
      const uint8_t tone = s.Tones[static_cast<std::size_t>(x + y * s.W)];
      if (square) {
        EXPECT_EQ(tone, 255) << x << ", " << y;
      } else {
        EXPECT_EQ(tone, 0) << x << ", " << y;
      }
    }
  }
}

TEST(Photographs, PicturesUpToTheLengthOfTheTemporaryPictureAreRead) {
  testing::FakePlatform folder;  // a temporary folder
  // 7240 x 7240 takes 52,418,678 bytes at one byte a pixel, and 210 MB in Qt's memory; 7300 x 7200
  // would take more than the 52,428,800 bytes a picture file may have.
  const fs::path largest = folder.ProgramFolder() / "largest.png";
  ASSERT_EQ(Shell("convert -size 7240x7240 xc:gray60 '" + largest.string() + "'"), 0);
  const fs::path larger = folder.ProgramFolder() / "larger.png";
  ASSERT_EQ(Shell("convert -size 7300x7200 xc:gray60 '" + larger.string() + "'"), 0);
  EXPECT_EQ(ToolDotmap(largest, 7240, 7240).status, 0);
  EXPECT_EQ(ToolDotmap(larger, 7300, 7200).status, 2);
}

}  // namespace
}  // namespace lumark
