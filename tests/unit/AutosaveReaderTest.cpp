#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "job/AutosaveLayout.h"
#include "job/AutosaveReader.h"

namespace lumark {
namespace {

namespace layout = autosave_layout;
using Bytes = std::vector<uint8_t>;

void Put(Bytes& file, int64_t at, int32_t value) {
  const auto bytes = layout::Int32Bytes(value);
  if (file.size() < static_cast<std::size_t>(at + 4)) file.resize(static_cast<std::size_t>(at + 4), 0);
  std::copy(bytes.begin(), bytes.end(), file.begin() + at);
}

// An autosave file as a job writes it: the header, the tones of a W x H map (tone i % 7 * 40 of dot
// i), and the done list in whole blocks of 64 entries.
Bytes File(int32_t W, int32_t H, int32_t qualy, const std::vector<int32_t>& done) {
  Bytes file;
  Put(file, 0, static_cast<int32_t>(done.size()));
  Put(file, 4, W);
  Put(file, 8, H);
  Put(file, 12, 3);
  Put(file, 16, -4);
  Put(file, 20, qualy);
  file.resize(static_cast<std::size_t>(31 + W * H + 1), 0);
  for (int32_t i = 0; i <= W * H; ++i)
    file[static_cast<std::size_t>(31 + i)] = static_cast<uint8_t>(i % 7 * 40);
  const std::size_t blocks = (done.size() + 63) / 64;
  file.resize(static_cast<std::size_t>(layout::DoneEntryAt(W, H, static_cast<int64_t>(blocks * 64))), 0);
  for (std::size_t k = 0; k < done.size(); ++k)
    Put(file, layout::DoneEntryAt(W, H, static_cast<int64_t>(k)), done[k]);
  return file;
}

AutosaveContents Read(const Bytes& file) {
  return ReadAutosave(AutosaveBytes(file));
}

TEST(AutosaveReader, TheDoneListClearsTheMarksOfTheDotsItNames) {
  // 10 x 4: a dot named twice, -1, the spare entry 40 and entries beyond the map.
  const Bytes file = File(10, 4, 2, {7, 0, 7, -1, 39, 40, 41, 1000000});
  const AutosaveContents c = Read(file);
  ASSERT_EQ(c.verdict, AutosaveVerdict::Usable);
  EXPECT_EQ(c.DoneCount, 8);
  EXPECT_EQ(c.W, 10);
  EXPECT_EQ(c.H, 4);
  EXPECT_EQ(c.Xcur, 3);
  EXPECT_EQ(c.Ycur, -4);
  EXPECT_EQ(c.Qualy, 2);
  EXPECT_EQ(c.tones, Bytes(file.begin() + 31, file.begin() + 72));
  Bytes marks(41, 3);
  for (int32_t cleared : {0, 7, 39, 40})
    marks[static_cast<std::size_t>(cleared)] = 0;
  EXPECT_EQ(c.pending, marks);
  EXPECT_EQ(c.lastBlock[2], 7);
  EXPECT_EQ(c.lastBlock[8], 0) << "behind DoneCount";
}

TEST(AutosaveReader, EntriesAtOrBeyondDoneCountAreNotRead) {
  Bytes file = File(10, 4, 1, std::vector<int32_t>(130, 5));
  Put(file, 0, 129);
  Put(file, layout::DoneEntryAt(10, 4, 129), 6);  // a stale entry of the last block
  const AutosaveContents c = Read(file);
  ASSERT_EQ(c.verdict, AutosaveVerdict::Usable);
  EXPECT_EQ(c.pending[5], 0);
  EXPECT_EQ(c.pending[6], 3);
}

TEST(AutosaveReader, AFileWithoutAMapIsUnusable) {
  Bytes cursorOnly(20, 0);  // what a cursor step leaves in a new file
  Put(cursorOnly, 12, 6);
  Put(cursorOnly, 16, 2);
  Bytes scaleZero = File(10, 4, 1, {});
  Put(scaleZero, 20, 0);
  for (const Bytes& file : {cursorOnly, Bytes{}, scaleZero}) {
    const AutosaveContents c = Read(file);
    EXPECT_EQ(c.verdict, AutosaveVerdict::Unusable) << file.size();
    EXPECT_TRUE(c.tones.empty());
  }
  EXPECT_EQ(Read(cursorOnly).Xcur, 6);
}

TEST(AutosaveReader, ADamagedFileIsRefusedWithItsReason) {
  const Bytes good = File(10, 4, 1, std::vector<int32_t>(70, 3));
  const auto with = [&](int64_t at, int32_t value) {
    Bytes file = good;
    Put(file, at, value);
    return file;
  };
  const struct {
    const char* what;
    Bytes file;
    std::string reason;
  } cases[] = {
      {"tones cut short", Bytes(good.begin(), good.begin() + 60), "файл короче, чем указано в его заголовке"},
      {"a map larger than the file", with(4, 1 << 20), "файл короче, чем указано в его заголовке"},
      {"negative width", with(4, -10), "недопустимые размеры изображения"},
      {"negative height", with(8, -4), "недопустимые размеры изображения"},
      {"more dots than a map holds", with(8, 1 << 30), "недопустимые размеры изображения"},
      {"scale 3", with(20, 3), "недопустимый масштаб"},
      {"cursor far away", with(12, 1 << 30), "недопустимое положение курсора"},
  };
  for (const auto& c : cases) {
    const AutosaveContents read = Read(c.file);
    EXPECT_EQ(read.verdict, AutosaveVerdict::Refused) << c.what;
    EXPECT_EQ(read.refusal, c.reason) << c.what;
    EXPECT_TRUE(read.tones.empty()) << c.what;
  }
  EXPECT_EQ(Read(Bytes(good.begin(), good.begin() + 550 + 4 * 70)).verdict, AutosaveVerdict::Usable)
      << "the done list may end where its last entry does";
}

// A file cut short inside its done list (killed while a block was on its way, or a disk that filled
// up) holds every entry before the cut, and those count.
TEST(AutosaveReader, ADoneListCutShortCountsTheEntriesThatAreThere) {
  std::vector<int32_t> done(70);
  for (int32_t k = 0; k < 70; ++k)
    done[static_cast<std::size_t>(k)] = k % 40;
  const Bytes good = File(10, 4, 1, done);
  const struct {
    const char* what;
    Bytes file;
    int32_t count;
  } cases[] = {
      {"cut inside entry 69", Bytes(good.begin(), good.begin() + 550 + 4 * 69 + 2), 69},
      {"cut behind entry 29", Bytes(good.begin(), good.begin() + 550 + 4 * 30), 30},
      {"no entry at all", Bytes(good.begin(), good.begin() + 72), 0},
  };
  for (const auto& c : cases) {
    Bytes file = c.file;
    Put(file, 0, 1 << 30);  // a count far beyond the file
    const AutosaveContents read = Read(file);
    ASSERT_EQ(read.verdict, AutosaveVerdict::Usable) << c.what;
    EXPECT_EQ(read.DoneCount, c.count) << c.what;
    for (int32_t k = 0; k < 40; ++k)
      EXPECT_EQ(read.pending[static_cast<std::size_t>(k)], k < c.count ? 0 : 3) << c.what << " dot " << k;
  }
}

// A file as long as its header asks, all zeros behind the header, as a sparse file reads: what a
// file on the disk could claim without costing the disk anything.
class SparseFile : public AutosaveSource {
 public:
  SparseFile(int32_t W, int32_t H) : size_(layout::DoneEntryAt(W, H, 64)) {
    Put(header_, 4, W);
    Put(header_, 8, H);
    Put(header_, 20, 1);
  }
  int64_t Size() const override { return size_; }
  bool ReadAt(int64_t offset, std::span<uint8_t> into) const override {
    if (offset < 0 || static_cast<int64_t>(into.size()) > size_ - offset) return false;
    std::fill(into.begin(), into.end(), uint8_t{0});
    for (std::size_t i = 0; i < into.size() && offset + static_cast<int64_t>(i) < 24; ++i)
      into[i] = header_[static_cast<std::size_t>(offset) + i];
    return true;
  }

 private:
  Bytes header_ = Bytes(24, 0);
  int64_t size_;
};

// No picture the program loads gives a map of more than 52,428,800 dots (its one-byte-a-dot bitmap
// would be longer than a picture file may be), so a header that claims more is no job of its own:
// it is refused however long the file, before anything is made to its size.
TEST(AutosaveReader, AMapLargerThanTheLargestPictureIsRefused) {
  const struct {
    int32_t W;
    int32_t H;
    AutosaveVerdict verdict;
  } cases[] = {
      {20000, 20000, AutosaveVerdict::Refused},
      {46340, 46340, AutosaveVerdict::Refused},
      {1, 2147483646, AutosaveVerdict::Refused},
      {25601, 2048, AutosaveVerdict::Refused},  // one row of 2048 dots beyond the largest
      {25600, 2048, AutosaveVerdict::Usable},   // exactly the largest
  };
  for (const auto& c : cases) {
    const AutosaveContents read = ReadAutosave(SparseFile(c.W, c.H));
    EXPECT_EQ(read.verdict, c.verdict) << c.W << " x " << c.H;
    if (c.verdict == AutosaveVerdict::Refused) {
      EXPECT_EQ(read.refusal, "недопустимые размеры изображения") << c.W << " x " << c.H;
      EXPECT_TRUE(read.tones.empty());
      EXPECT_TRUE(read.pending.empty());
    } else {
      EXPECT_EQ(read.tones.size(), 25600u * 2048u + 1u);
    }
  }
}

// Garbled files: whatever the bytes, the reader never reads outside them, never makes arrays the
// file cannot fill, and hands back marks of 0 and 3 only.
TEST(AutosaveReader, GarbledFilesNeverBreakTheReader) {
  std::mt19937 random(7);
  const Bytes good = File(12, 5, 1, {1, 2, 3, 59, 60, -1, 70});
  for (int round = 0; round < 3000; ++round) {
    Bytes file = good;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i)
      file[random() % 24] = static_cast<uint8_t>(random());
    file.resize(random() % (good.size() + 40));
    const AutosaveContents c = Read(file);
    if (c.verdict != AutosaveVerdict::Usable) continue;
    ASSERT_EQ(c.tones.size(), static_cast<std::size_t>(c.W) * static_cast<std::size_t>(c.H) + 1);
    ASSERT_LE(c.tones.size(), file.size());
    ASSERT_EQ(c.pending.size(), c.tones.size());
    for (uint8_t mark : c.pending)
      ASSERT_TRUE(mark == 0 || mark == 3);
  }
}

}  // namespace
}  // namespace lumark
