/*
 * Checks the autosave side of the program by writing small binary files into the harness's program
 * folder and calling the click handlers directly. Before a test body runs, the fixture puts a 3 x
 * 2 picture in the state. A refused file, a blocked selection or a failed delete can then be told
 * by that picture and its MemPath staying put, while a load or a delete replaces or clears them.
 * Select goes the whole way from disk to list row to handler, so a file has to be written before
 * it is called.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/AutosaveLayout.h"
#include "support/BmpFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
namespace layout = autosave_layout;
using N = ControlName;
using Bytes = std::vector<uint8_t>;
using testing::Harness;

// Writes one header or entry field at a byte offset. The file grows only when the field would pass
// its end, and the gap is filled with zeros: Put at 20 on an empty file makes 24 bytes. A longer
// file keeps its length.
void Put(Bytes& file, int64_t at, int32_t value) {
  const auto bytes = layout::Int32Bytes(value);
  if (file.size() < static_cast<std::size_t>(at + 4)) file.resize(static_cast<std::size_t>(at + 4), 0);
  std::copy(bytes.begin(), bytes.end(), file.begin() + at);
}

// The restore panel without a machine: the list of autosave files and what selecting or deleting
// one does to the program.
struct RestorePanel : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    State& s = h.state;
    s.W = 3;
    s.H = 2;
    // One byte more than the dots: 3 * 2 + 1 = 7, for Tones and Pending alike.
    s.Tones = {255, 0, 255, 255, 0, 255, 0};
    s.Pending = Bytes(7, 3);
    // Only the name is set here. No such file exists on disk until a test writes it, so it is
    // missing from the lists.
    s.MemPath = Path("previous.mem");
  }
  std::string Path(const std::string& name) { return (h.platform.ProgramFolder() / name).string(); }
  void Select(const std::string& name) {
    // Must come before the row is chosen: it picks up files the test has just written, and it also
    // resets listIndex to -1.
    h.program.restore.RefreshFileList();
    Control& list = h.window(N::File2);
    const auto it = std::find(list.items.begin(), list.items.end(), name);
    // A fatal assertion leaves only this helper, so for a name not in the list the click is never
    // made, yet the calling test goes on.
    ASSERT_NE(it, list.items.end());
    list.listIndex = static_cast<int>(it - list.items.begin());
    h.program.restore.File2_Click();
  }
  Harness h;
};

TEST_F(RestorePanel, TheListHoldsTheAutosaveFilesOfTheProgramFolder) {
  for (const char* name :
       {"02-03-2027_09-05-07.mem", "12-21-2026_01-49-37.mem", "OLD.MEM", "conf.ini", "a.mem.bak"})
    testing::WriteFile(Path(name), {});
  fs::create_directory(Path("folder.mem"));
  fs::create_symlink(Path("OLD.MEM"), Path("link.mem"));  // a link is no file of the folder's own
  // A row is chosen beforehand so that the -1 expected below can only come from the refresh.
  h.window(N::File2).listIndex = 1;
  h.program.restore.RefreshFileList();
  const Control& list = h.window(N::File2);
  EXPECT_EQ(list.items,
            (std::vector<std::string>{"02-03-2027_09-05-07.mem", "12-21-2026_01-49-37.mem", "OLD.MEM"}));
  EXPECT_EQ(list.listIndex, -1);
  EXPECT_EQ(list.pattern, "*.mem");
}

TEST_F(RestorePanel, ADamagedFileIsRefusedAndKept) {
  // The header is complete and its sizes are modest, so only the length is wrong: the tones start
  // at 31 and take 10 * 4 + 1 = 41 bytes, which gives 72 against the 60 present.
  Bytes file(24, 0);
  Put(file, 4, 10);
  Put(file, 8, 4);
  Put(file, 20, 1);
  file.resize(60, 0);  // the tones of a 10 x 4 map end at 72
  testing::WriteFile(Path("damaged.mem"), file);
  Select("damaged.mem");

  EXPECT_TRUE(fs::exists(Path("damaged.mem")));
  EXPECT_EQ(testing::ReadFile(Path("damaged.mem")), file) << "not touched";
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_EQ(h.window.message.icon, 2);
  EXPECT_NE(h.window.message.text.find(
                "Файл автосохранения не загружен: файл короче, чем указано в его заголовке."),
            std::string::npos);
  EXPECT_NE(h.window.message.text.find("damaged.mem"), std::string::npos);
  // The picture in memory and its own file stay, and the row is let go.
  EXPECT_EQ(h.state.MemPath, Path("previous.mem"));
  // A successful load leaves the same 0.
  EXPECT_EQ(h.state.MemOpen, 0);
  EXPECT_EQ(h.state.W, 3);
  EXPECT_EQ(h.state.Pending, Bytes(7, 3));
  EXPECT_EQ(h.window(N::File2).listIndex, -1);
}

// Files that claim a map larger than any picture's, made as sparse files as long as their headers
// ask (they cost the disk nothing): each is refused from its header, and the job in memory stays.
TEST_F(RestorePanel, AFileClaimingAMapLargerThanAnyPictureIsRefusedAndKept) {
  h.program.run.TakeJobFromFile();
  const struct {
    int32_t W;
    int32_t H;
  } headers[] = {{20000, 20000}, {46340, 46340}, {1, 2147483646}};
  for (const auto& header : headers) {
    SCOPED_TRACE(std::to_string(header.W) + " x " + std::to_string(header.H));
    Bytes file(24, 0);
    Put(file, 4, header.W);
    Put(file, 8, header.H);
    Put(file, 20, 1);
    const std::string path = Path("huge.mem");
    testing::WriteFile(path, file);
    // With the full length in place, the file can't be refused as too short, so the size message
    // is the one to expect.
    const int64_t length = layout::DoneEntryAt(header.W, header.H, 64);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
    // The message of the round before would otherwise satisfy the check.
    h.window.message.visible = false;
    Select("huge.mem");

    EXPECT_TRUE(h.window.message.visible);
    EXPECT_NE(
        h.window.message.text.find("Файл автосохранения не загружен: недопустимые размеры изображения."),
        std::string::npos);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), length) << "the file is left as it was";
    EXPECT_EQ(h.state.MemPath, Path("previous.mem"));
    EXPECT_EQ(h.state.W, 3);
    EXPECT_EQ(h.state.H, 2);
    EXPECT_EQ(h.state.Tones, (Bytes{255, 0, 255, 255, 0, 255, 0}));
    EXPECT_EQ(h.state.Pending, Bytes(7, 3));
    EXPECT_TRUE(h.program.run.JobInMemory());
    fs::remove(path);
  }
}

TEST_F(RestorePanel, SelectingDuringAJobOnlyBeeps) {
  testing::WriteFile(Path("job.mem"), Bytes(20, 0));
  h.state.JobState = 1;
  Select("job.mem");
  EXPECT_EQ(h.platform.beeps, 1);
  EXPECT_TRUE(fs::exists(Path("job.mem")));
  EXPECT_EQ(h.state.MemPath, Path("previous.mem"));
}

// The header built here holds the count of done dots at 0, the width at 4, the height at 8 and the
// scale at 20.
TEST_F(RestorePanel, ADoubleDensityFileComesBackAtItsScale) {
  Bytes file;
  Put(file, 0, 2);
  Put(file, 4, 4);
  Put(file, 8, 2);
  Put(file, 12, 1);
  Put(file, 16, 1);
  Put(file, 20, 2);
  file.resize(31 + 9, 0);
  for (std::size_t i = 0; i < 8; ++i)
    file[31 + i] = 255;
  file.resize(static_cast<std::size_t>(layout::DoneEntryAt(4, 2, 64)), 0);
  // The two entries name dots 0 and 1, counted along the rows. Those turn to 0 in Pending, and the
  // other seven of the 4 * 2 + 1 places become 3.
  Put(file, layout::DoneEntryAt(4, 2, 0), 0);
  Put(file, layout::DoneEntryAt(4, 2, 1), 1);
  testing::WriteFile(Path("fine.mem"), file);
  Select("fine.mem");

  const State& s = h.state;
  EXPECT_EQ(s.Qualy, 2);
  EXPECT_EQ(s.W, 4);
  EXPECT_EQ(s.DoneCount, 2);
  EXPECT_EQ(s.SavedCount, 2);
  EXPECT_EQ(s.Pending, (Bytes{0, 0, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(s.MemPath, Path("fine.mem"));
  EXPECT_EQ(s.MemOpen, 0);
  // Two sketch pixels for 4 x 2 dots: the left block half struck, the right one still to do.
  EXPECT_EQ(h.window.sketch.At(0, 0), Rgb(255, 255, 255));
  EXPECT_EQ(h.window.sketch.At(1, 0), Rgb(255, 255, 255));
  EXPECT_EQ(s.StatusLine, "");
}

// No row is selected: the file to delete is the one MemPath names.
TEST_F(RestorePanel, DeletingTheFileUnloadsThePicture) {
  testing::WriteFile(Path("previous.mem"), Bytes(20, 0));
  h.program.restore.DeleteMem_Click();
  EXPECT_FALSE(fs::exists(Path("previous.mem")));
  EXPECT_EQ(h.state.MemPath, "");
  EXPECT_EQ(h.state.W, 0);
  EXPECT_EQ(h.state.H, 0);
  EXPECT_TRUE(h.window(N::File2).items.empty());
  EXPECT_FALSE(h.window.message.visible);
}

// The picture is unloaded only once the file is really gone, so after a failure it stays with its
// path.
TEST_F(RestorePanel, AFileThatCannotBeDeletedIsReported) {
  h.program.restore.DeleteMem_Click();  // previous.mem was never written
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_EQ(h.window.message.text, "\r\rНе удаётся удалить файл автосохранения.");
  EXPECT_EQ(h.window.message.icon, 2);
  EXPECT_EQ(h.state.MemPath, Path("previous.mem"));
  EXPECT_EQ(h.state.W, 3);
}

// The index passed is the box that changed, and its value is copied to the other. Both directions
// are tried, once switching on and once off.
TEST_F(RestorePanel, PauseBoxesAlwaysAgree) {
  h.window(N::Pause, 1).value = 1;
  h.program.run.Pause_Click(1);
  EXPECT_EQ(h.window(N::Pause, 0).value, 1);
  h.window(N::Pause, 0).value = 0;
  h.program.run.Pause_Click(0);
  EXPECT_EQ(h.window(N::Pause, 1).value, 0);
}

}  // namespace
}  // namespace lumark
