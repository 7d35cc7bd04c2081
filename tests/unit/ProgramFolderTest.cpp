#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/ProgramFolder.h"
#include "support/FakePlatform.h"

namespace lumark {
namespace {

TEST(ProgramFolder, FollowsTheDataHomeOfTheUser) {
  EXPECT_EQ(ProgramFolderFor("/data", "/home/op"), "/data/lumark");
  EXPECT_EQ(ProgramFolderFor(nullptr, "/home/op"), "/home/op/.local/share/lumark");
  EXPECT_EQ(ProgramFolderFor("", "/home/op"), "/home/op/.local/share/lumark");
  EXPECT_EQ(ProgramFolderFor("relative/dir", "/home/op"), "/home/op/.local/share/lumark");
  EXPECT_EQ(ProgramFolderFor(nullptr, nullptr), "");
}

TEST(ProgramFolder, IsCreatedForTheOperatorAlone) {
  testing::FakePlatform platform;  // for its temporary folder
  const auto folder = platform.ProgramFolder() / "share" / "lumark";
  ASSERT_TRUE(EnsureProgramFolder(folder));
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(EnsureProgramFolder(folder));  // already there
  EXPECT_FALSE(EnsureProgramFolder(""));
}

}  // namespace
}  // namespace lumark
