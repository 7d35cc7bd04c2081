/*
 * Checks what the autosave code leaves on disk, byte by byte. Each test fills the program's state
 * by hand, opens the job file named by MemPath, saves one or more parts and closes the file, then
 * reads it back separately. Done entries pass through a ring of 64 slots, where entry k sits in
 * slot k % 64, and two counters in the state tell how many are done and how many are saved. Other
 * tests cover failed opening, links and devices, and the reset of the marks.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "job/AutosaveLayout.h"
#include "support/BmpFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Harness;
namespace layout = autosave_layout;

struct Autosave : ::testing::Test {
  void SetUp() override {
    h.state.MemPath = (h.platform.ProgramFolder() / "21.12.2026 1-49-37.mem").string();
  }
  Bytes File() const {
    std::ifstream in(h.state.MemPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The offset must leave four bytes before the end of the file; at() throws if it lies beyond the
  // end.
  int32_t Int32At(const Bytes& file, std::size_t offset) const {
    return layout::Int32Of(std::span<const uint8_t, 4>(&file.at(offset), 4));
  }
  Harness h;
};

TEST_F(Autosave, NewJobOnATenByFourMap) {
  State& s = h.state;
  s.W = 10;
  s.H = 4;
  // 10 * 4 dots and one spare entry. Counting up from 1 makes a shifted or missing tone show.
  s.Tones.resize(41);
  std::iota(s.Tones.begin(), s.Tones.end(), uint8_t{1});
  s.Xcur = 7;
  s.Ycur = -2;
  s.Qualy = 1;
  s.DoneCount = 3;
  s.SavedCount = 0;
  // With -5 here and -1 expected in the file, leftovers of the ring cannot pass for the filler.
  s.DoneRing.fill(-5);  // stale entries behind the valid ones, not written
  s.DoneRing[0] = 39;
  s.DoneRing[1] = 0;
  s.DoneRing[2] = 12;
  ASSERT_TRUE(h.program.autosave.OpenJobFile());
  EXPECT_EQ(s.MemOpen, 1);
  h.program.autosave.Save(lumark::Autosave::What::Everything);
  h.program.autosave.WriteTones();
  h.program.autosave.CloseJobFile();
  EXPECT_EQ(s.MemOpen, 0);
  EXPECT_EQ(s.SavedCount, 3);

  const Bytes file = File();
  // The three entries, and behind them a block of entries that name no dot (not what the ring held
  // before), where the next entries are written through.
  ASSERT_EQ(file.size(), 550u + 3u * 4u + 256u);
  EXPECT_EQ(Int32At(file, 0), 3);
  EXPECT_EQ(Int32At(file, 4), 10);
  EXPECT_EQ(Int32At(file, 8), 4);
  EXPECT_EQ(Int32At(file, 12), 7);
  EXPECT_EQ(Int32At(file, 16), -2);
  EXPECT_EQ(Int32At(file, 20), 1);
  EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 31), Bytes(7, 0));
  EXPECT_EQ(Bytes(file.begin() + 31, file.begin() + 72), s.Tones);
  // The tones end at 31 + 41 = 72 and the done list starts at 550, which leaves 478 zero bytes
  // between them.
  EXPECT_EQ(Bytes(file.begin() + 72, file.begin() + 550), Bytes(478, 0));
  EXPECT_EQ(Int32At(file, 550), 39);
  EXPECT_EQ(Int32At(file, 554), 0);
  EXPECT_EQ(Int32At(file, 558), 12);
  // The filler is 64 entries of 4 bytes, from 562 to 818.
  for (std::size_t at = 562; at < file.size(); at += 4)
    EXPECT_EQ(Int32At(file, at), -1) << at;
  EXPECT_EQ(file[563], 0xFF);  // little-endian two's complement
}

TEST_F(Autosave, BlocksFollowOneAnother) {
  State& s = h.state;
  s.W = 10;
  s.H = 4;
  ASSERT_TRUE(h.program.autosave.OpenJobFile());
  for (int32_t block = 0; block < 3; ++block) {
    for (int32_t k = 0; k < 64; ++k)
      s.DoneRing[static_cast<std::size_t>(k)] = block * 64 + k;
    // DoneCount goes 64, 128, 130. The third round fills the ring with 128 to 191, but only slots
    // 0 and 1 count, so the file is checked up to entry 129.
    s.DoneCount += block < 2 ? 64 : 2;  // the last block is cut off by a cancel
    h.program.autosave.Save(lumark::Autosave::What::DoneBlock);
  }
  h.program.autosave.CloseJobFile();
  const Bytes file = File();
  EXPECT_EQ(Int32At(file, 0), 130);
  for (int32_t k = 0; k < 130; ++k)
    EXPECT_EQ(Int32At(file, static_cast<std::size_t>(layout::DoneEntryAt(10, 4, k))), k) << k;
}

TEST_F(Autosave, CursorAloneOnANewFile) {
  h.state.Xcur = 300;
  h.state.Ycur = 2;
  ASSERT_TRUE(h.program.autosave.OpenJobFile());
  h.program.autosave.Save(lumark::Autosave::What::Cursor);
  h.program.autosave.CloseJobFile();
  const Bytes file = File();
  // The cursor takes bytes 12 to 19, so the file ends right behind it and the 12 bytes before it
  // read as zero.
  ASSERT_EQ(file.size(), 20u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Bytes(12, 0));
  EXPECT_EQ(Int32At(file, 12), 300);
  EXPECT_EQ(Int32At(file, 16), 2);
}

TEST_F(Autosave, ExistingFileIsUpdatedNotTruncated) {
  {
    std::ofstream out(h.state.MemPath, std::ios::binary);
    out << std::string(100, 'x');
  }
  ASSERT_TRUE(h.program.autosave.OpenJobFile());
  h.program.autosave.Save(lumark::Autosave::What::Cursor);
  h.program.autosave.CloseJobFile();
  const Bytes file = File();
  ASSERT_EQ(file.size(), 100u);
  // Bytes 11 and 20 are the neighbours of the cursor's 12 to 19; both must keep their old content.
  EXPECT_EQ(file[11], 'x');
  EXPECT_EQ(file[20], 'x');
}

TEST_F(Autosave, AFailedWriteKeepsTheEntriesAndIsToldOnce) {
  State& s = h.state;
  h.state.MemPath = (h.platform.ProgramFolder() / "missing" / "x.mem").string();
  EXPECT_FALSE(h.program.autosave.OpenJobFile());
  EXPECT_EQ(s.MemOpen, 0);
  for (int32_t k = 0; k < 64; ++k)
    s.DoneRing[static_cast<std::size_t>(k)] = k;
  s.DoneCount = 64;
  h.program.autosave.Save(lumark::Autosave::What::DoneBlock);
  // SavedCount moves on although nothing reached the disk, which frees the ring for the next 64
  // entries.
  EXPECT_EQ(s.SavedCount, 64) << "the entries are held in memory";
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_EQ(h.window.message.icon, 1);
  EXPECT_NE(h.window.message.text.find("x.mem"), std::string::npos);
  h.window.message.visible = false;
  s.DoneCount = 128;
  h.program.autosave.Save(lumark::Autosave::What::DoneBlock);
  EXPECT_FALSE(h.window.message.visible) << "told once";

  // The folder comes back: the next block writes the held entries with it.
  std::filesystem::create_directory(h.platform.ProgramFolder() / "missing");
  ASSERT_TRUE(h.program.autosave.OpenJobFile());
  // The ring still holds 0 to 63. Entries 0 to 127 come from memory, and the last 22 from slots 0
  // to 21.
  s.DoneCount = 150;
  h.program.autosave.Save(lumark::Autosave::What::Everything);
  h.program.autosave.CloseJobFile();
  const Bytes file = File();
  EXPECT_EQ(Int32At(file, 0), 150);
  EXPECT_EQ(Int32At(file, static_cast<std::size_t>(layout::DoneEntryAt(s.W, s.H, 63))), 63);
  EXPECT_EQ(Int32At(file, static_cast<std::size_t>(layout::DoneEntryAt(s.W, s.H, 64))), 0);
  // Entry 149 comes from slot 149 - 128 = 21, whose value is 21; entry 64 above comes from slot 0.
  EXPECT_EQ(Int32At(file, static_cast<std::size_t>(layout::DoneEntryAt(s.W, s.H, 149))), 21);
}

TEST_F(Autosave, OnlyRegularFilesAreOpenedAndNeverThroughALink) {
  const auto folder = h.platform.ProgramFolder();
  testing::WriteFile(folder / "target", Bytes(3, 7));
  std::filesystem::create_symlink(folder / "target", folder / "link.mem");
  h.state.MemPath = (folder / "link.mem").string();
  EXPECT_FALSE(h.program.autosave.OpenJobFile());
  EXPECT_EQ(testing::ReadFile(folder / "target"), Bytes(3, 7));
  // A character device, which can normally be opened for writing, so the refusal has to come from
  // the kind of file.
  h.state.MemPath = "/dev/full";
  EXPECT_FALSE(h.program.autosave.OpenJobFile());
}

TEST_F(Autosave, ResetMarksEveryDotAndTheSpare) {
  h.state.W = 3;
  h.state.H = 2;
  // 3 * 2 dots and the spare make 7 marks, all cleared first so that each 3 must come from the
  // reset.
  h.state.Pending.assign(7, 0);
  h.program.autosave.ResetMemG();
  EXPECT_EQ(h.state.Pending, Bytes(7, 3));
}

}  // namespace
}  // namespace lumark
