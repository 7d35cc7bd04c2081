#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "picture/PictureFile.h"
#include "support/BmpFiles.h"
#include "support/FakePlatform.h"
#include "ui/QtPlatform.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

// A link planted where the temporary picture goes: the picture is written into a file of its own in
// its place, the link's target is left as it was, and a link there is never read as the picture.
TEST(TemporaryPicture, APlantedLinkIsReplacedNotFollowed) {
  testing::FakePlatform folder;
  const fs::path dir = folder.ProgramFolder();
  QtPlatform platform(dir);
  testing::WriteFile(dir / "picture.bmp", testing::GreyBmp24(5, 4, 90));
  const UniqueFd picture = OpenPictureFile(dir / "picture.bmp");
  ASSERT_TRUE(platform.OpenPicture(picture.get()));
  const std::vector<uint8_t> victim{1, 2, 3};
  testing::WriteFile(dir / "victim", victim);
  const fs::path temporary = TemporaryPicturePath(dir);
  fs::create_symlink(dir / "victim", temporary);
  EXPECT_EQ(ReadPictureFile(temporary).outcome, PictureFileBytes::Outcome::Unreadable);

  ASSERT_TRUE(platform.SavePictureAsBmp(temporary));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temporary)));
  EXPECT_EQ(testing::ReadFile(dir / "victim"), victim);
  const PictureFileBytes saved = ReadPictureFile(temporary);
  ASSERT_EQ(saved.outcome, PictureFileBytes::Outcome::Read);
  EXPECT_EQ(saved.bytes()[0], 'B');
}

}  // namespace
}  // namespace lumark
