/*
 * The rules about where the program keeps its data are checked against real folders, permissions
 * and links inside a fake platform's temporary folder. They go in the order of a start: the
 * command line or the environment names the folder, it is created, it is refused if other users
 * could change it, and a lock keeps a second program out. The last test covers the names of
 * autosave files inside it, which must not collide. Some cases depend on whether the tests run as
 * root, because only root can give a folder away.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "core/ProgramFolder.h"
#include "picture/PictureFile.h"
#include "support/BmpFiles.h"
#include "support/FakePlatform.h"

namespace lumark {
namespace {

// An absolute data home wins. A missing, empty or relative one falls back to .local/share in the
// home folder, and with neither variable the result is an empty path, which EnsureProgramFolder
// turns down.
TEST(ProgramFolder, FollowsTheDataHomeOfTheUser) {
  EXPECT_EQ(ProgramFolderFor("/data", "/home/op"), "/data/lumark");
  EXPECT_EQ(ProgramFolderFor(nullptr, "/home/op"), "/home/op/.local/share/lumark");
  EXPECT_EQ(ProgramFolderFor("", "/home/op"), "/home/op/.local/share/lumark");
  EXPECT_EQ(ProgramFolderFor("relative/dir", "/home/op"), "/home/op/.local/share/lumark");
  EXPECT_EQ(ProgramFolderFor(nullptr, nullptr), "");
}

TEST(ProgramFolder, IsCreatedForTheOperatorAlone) {
  testing::FakePlatform platform;  // for its temporary folder
  // Neither share nor lumark exists yet, so both levels have to be created.
  const auto folder = platform.ProgramFolder() / "share" / "lumark";
  ASSERT_TRUE(EnsureProgramFolder(folder));
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type, which st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(EnsureProgramFolder(folder));  // already there
  EXPECT_FALSE(EnsureProgramFolder(""));
}

namespace fs = std::filesystem;

// A folder of another user: made and given away when the tests run as root; otherwise the root
// folder, which another user owns.
fs::path ForeignFolder(const fs::path& scratch) {
  if (::geteuid() != 0) return "/";
  const fs::path folder = scratch / "foreign";
  fs::create_directory(folder);
  // Open to its owner alone, so that ownership is the one ground left for refusing it.
  fs::permissions(folder, fs::perms::owner_all);
  // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in a
  // function that returns a path.
  EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  return folder;
}

TEST(ProgramFolder, AFolderOthersCouldChangeIsRefusedWithItsReason) {
  testing::FakePlatform platform;  // for its temporary folder
  const fs::path scratch = platform.ProgramFolder();
  // The permissions are set in a separate step, because the umask would trim those given at
  // creation. Only the last folder of the name gets them, so a parent with special permissions
  // must be made by its own call before its child.
  const auto made = [&](const std::string& name, fs::perms perms) {
    const fs::path folder = scratch / name;
    fs::create_directories(folder);
    fs::permissions(folder, perms);
    return folder;
  };
  const fs::path open = made("open", fs::perms::all);
  const fs::path groupWritable = made("group", fs::perms::owner_all | fs::perms::group_all);
  // A folder that the group can write to is refused itself, yet one inside it is accepted. Inside
  // a folder writable by everyone it is refused.
  const fs::path inGroupWritable = made("group/lumark", fs::perms::owner_all);
  const fs::path inOpen = made("open/lumark", fs::perms::owner_all);
  // With the sticky bit, others may add entries but cannot rename or remove those of another
  // owner, so the folder inside cannot be swapped and is accepted.
  const fs::path sticky = made("sticky", fs::perms::all | fs::perms::sticky_bit);
  const fs::path inSticky = made("sticky/lumark", fs::perms::owner_all);
  const fs::path good = made("good/lumark", fs::perms::owner_all);
  testing::WriteFile(scratch / "plain", {1});
  fs::create_directory_symlink(good, scratch / "link");

  // The reason is a fragment to look for, not the whole text. Each refusal must also name the
  // folder it is about.
  const struct {
    fs::path folder;
    const char* reason;  // empty: the folder is used
  } cases[] = {
      {ForeignFolder(scratch), "принадлежит другому пользователю"},
      {open, "могут писать другие пользователи"},
      {groupWritable, "могут писать другие пользователи"},
      {inOpen, "лежит в папке"},
      {scratch / "plain", "не является папкой"},
      {inSticky, ""},
      {inGroupWritable, ""},
      {good, ""},
      {scratch / "link", ""},  // a link of the operator's to a folder of his
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const auto refusal = ProgramFolderRefusal(c.folder);
    if (std::string(c.reason).empty()) {
      // The streamed part is evaluated only when the expectation fails, so the optional is
      // dereferenced only when it holds a text.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
      EXPECT_NE(refusal->find(c.folder.string()), std::string::npos);
    }
  }
  if (::geteuid() == 0) {  // a folder of the operator's inside another user's, who could swap it
    const fs::path inForeign = made("theirs/lumark", fs::perms::owner_all);
    // Only the parent changes hands. The inner folder stays with root and would pass if it were
    // judged alone.
    ASSERT_EQ(::chown((scratch / "theirs").c_str(), 65534, 65534), 0);
    const auto refusal = ProgramFolderRefusal(inForeign);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("лежит в папке " + (scratch / "theirs").string()), std::string::npos);
  }
}

TEST(ProgramFolder, OneProgramAtATimeHoldsAFolder) {
  testing::FakePlatform platform;
  const fs::path folder = platform.ProgramFolder();
  FolderLock::Outcome outcome{};
  // The lock lasts as long as the object that holds it, so this one has to stay alive while the
  // second attempt is made.
  FolderLock first = FolderLock::Take(folder, &outcome);
  EXPECT_EQ(outcome, FolderLock::Outcome::Taken);
  EXPECT_TRUE(first.Held());
  // A second start on the folder (a lock taken through a file of its own, as another process's).
  const FolderLock second = FolderLock::Take(folder, &outcome);
  EXPECT_EQ(outcome, FolderLock::Outcome::HeldElsewhere);
  EXPECT_FALSE(second.Held());
  EXPECT_NE(FolderHeldElsewhereText(folder).find("Лумарк уже работает с папкой " + folder.string()),
            std::string::npos);
  // Another folder, for a second machine, is free.
  fs::create_directory(folder / "second");
  // A lock on the parent does not cover its subfolders. This one is a temporary and ends with the
  // statement.
  EXPECT_TRUE(FolderLock::Take(folder / "second", &outcome).Held());
  // The first program ends.
  first = FolderLock();
  EXPECT_TRUE(FolderLock::Take(folder, &outcome).Held());
  // A link planted where the lock file goes is not followed.
  fs::create_directory(folder / "third");
  testing::WriteFile(folder / "target", {7});
  // The link points to an existing file, so following it would succeed and give a lock. The
  // outcome must be Failed and not HeldElsewhere, because no other program is involved.
  fs::create_symlink(folder / "target", folder / "third" / kLockFileName);
  EXPECT_FALSE(FolderLock::Take(folder / "third", &outcome).Held());
  EXPECT_EQ(outcome, FolderLock::Outcome::Failed);
}

TEST(CommandLine, TheDataOptionNamesTheProgramFolder) {
  // Taken by value, so that the calls below can pass brace lists.
  const auto parse = [](std::vector<std::string> arguments) { return ParseCommandLine(arguments); };
  EXPECT_EQ(parse({}).dataFolder, "");
  EXPECT_EQ(parse({"--data", "/srv/second"}).dataFolder, "/srv/second");
  // Both spellings of the option are accepted. A trailing slash is dropped, and a relative folder
  // is made absolute from the current one.
  EXPECT_EQ(parse({"--data=/srv/second/"}).dataFolder, "/srv/second");
  EXPECT_EQ(parse({"--data", "second"}).dataFolder, fs::current_path() / "second");
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_EQ(parse({"--data"}).error, "после --data нужна папка");
  EXPECT_EQ(parse({"--data="}).error, "после --data нужна папка");
  EXPECT_EQ(parse({"--speed", "4"}).error, "неизвестный аргумент: --speed");
}

TEST(AutosaveName, ALoadWithinTheSameSecondDoesNotTakeAnotherJobsFile) {
  testing::FakePlatform platform;
  const fs::path folder = platform.ProgramFolder();
  const LocalDateTime when{2026, 12, 21, 1, 49, 37};
  const std::string first = MemPathFor(folder, when);
  EXPECT_EQ(first, (folder / "12-21-2026_01-49-37.mem").string());
  // The name is taken only once the file exists on disk, so each one has to be written before the
  // next is asked for.
  testing::WriteFile(first, {0});
  const std::string second = MemPathFor(folder, when);
  EXPECT_EQ(second, (folder / "12-21-2026_01-49-37_2.mem").string());
  testing::WriteFile(second, {0});
  EXPECT_EQ(MemPathFor(folder, when), (folder / "12-21-2026_01-49-37_3.mem").string());
  // Counting is per second: the next second starts again without a number.
  EXPECT_EQ(MemPathFor(folder, {2026, 12, 21, 1, 49, 38}), (folder / "12-21-2026_01-49-38.mem").string());
}

}  // namespace
}  // namespace lumark
