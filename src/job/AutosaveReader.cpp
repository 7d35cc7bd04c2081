#include "job/AutosaveReader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "job/AutosaveLayout.h"
#include "picture/Bmp.h"

namespace lumark {

namespace layout = autosave_layout;

namespace {

constexpr int64_t kHeaderBytes = 24;
// No picture the program loads makes a larger map: the loader refuses one whose 8-bit bitmap, a byte
// a dot, would be longer than a picture file may be; turning the map keeps its dots, cropping takes
// some away. A header that claims more is refused before anything is made to its size.
constexpr auto kLargestDotCount = static_cast<int64_t>(kMaxPictureFileBytes);
static_assert(kLargestDotCount < std::numeric_limits<int32_t>::max(), "dot indices are 32-bit");

int32_t Int32At(std::span<const uint8_t> bytes, int64_t offset) {
  return layout::Int32Of(bytes.subspan(static_cast<std::size_t>(offset)).first<4>());
}

AutosaveContents Refuse(AutosaveContents contents, std::string why) {
  contents.verdict = AutosaveVerdict::Refused;
  contents.refusal = std::move(why);
  contents.tones.clear();
  contents.pending.clear();
  return contents;
}

// Clears the mark of every dot the done list names: entries 0 .. DoneCount - 1, read 64 at a time.
// An entry outside the map is no dot and is passed over.
bool ApplyDoneList(const AutosaveSource& file, int64_t fileSize, AutosaveContents& c) {
  const int64_t dots = layout::DotCount(c.W, c.H);
  std::array<uint8_t, layout::kBlockEntries * layout::kEntryBytes> block{};
  for (int64_t start = 0; start < c.DoneCount; start += layout::kBlockEntries) {
    const int64_t at = layout::DoneEntryAt(c.W, c.H, start);
    // The last block may end beyond the file where it was written only in part; what is missing of
    // it lies behind DoneCount and reads as 0.
    const int64_t present = std::clamp<int64_t>(fileSize - at, 0, static_cast<int64_t>(block.size()));
    block.fill(0);
    if (!file.ReadAt(at, std::span(block).first(static_cast<std::size_t>(present)))) return false;
    for (int j = 0; j < layout::kBlockEntries; ++j) {
      const int32_t entry = Int32At(block, layout::kEntryBytes * j);
      c.lastBlock[static_cast<std::size_t>(j)] = entry;
      if (start + j < c.DoneCount && entry >= 0 && entry <= dots)
        c.pending[static_cast<std::size_t>(entry)] = 0;
    }
  }
  return true;
}

}  // namespace

bool AutosaveBytes::ReadAt(int64_t offset, std::span<uint8_t> into) const {
  if (offset < 0 || offset > Size() || static_cast<int64_t>(into.size()) > Size() - offset) return false;
  std::copy_n(bytes_.begin() + offset, into.size(), into.begin());
  return true;
}

AutosaveContents ReadAutosave(const AutosaveSource& file) {
  AutosaveContents c;
  const int64_t size = file.Size();
  if (size < 0) return Refuse(c, "файл не читается");

  // A header that the file holds only in part reads as zeros where it ends: a file that only ever
  // held a cursor (20 bytes) has width, height and scale 0.
  std::array<uint8_t, kHeaderBytes> header{};
  const auto headerBytes = static_cast<std::size_t>(std::min(size, kHeaderBytes));
  if (!file.ReadAt(0, std::span(header).first(headerBytes))) return Refuse(c, "файл не читается");
  c.DoneCount = Int32At(header, layout::kDoneCountAt);
  c.W = Int32At(header, layout::kWidthAt);
  c.H = Int32At(header, layout::kHeightAt);
  c.Xcur = Int32At(header, layout::kCursorXAt);
  c.Ycur = Int32At(header, layout::kCursorYAt);
  c.Qualy = Int32At(header, layout::kQualyAt);
  if (c.DoneCount < 0) c.DoneCount = 0;

  if (std::abs(int64_t{c.Xcur}) > kLargestSavedCursor || std::abs(int64_t{c.Ycur}) > kLargestSavedCursor)
    return Refuse(c, "недопустимое положение курсора");
  if (c.W == 0 || c.H == 0 || c.Qualy == 0) {
    c.verdict = AutosaveVerdict::Unusable;
    return c;
  }
  if (c.W < 0 || c.H < 0 || layout::DotCount(c.W, c.H) > kLargestDotCount)
    return Refuse(c, "недопустимые размеры изображения");
  if (c.Qualy != 1 && c.Qualy != 2) return Refuse(c, "недопустимый масштаб");

  // The file must hold the tones. Of the done list it counts only the entries that are there: a
  // file cut short while a block was on its way holds every entry before it.
  const int64_t tonesEnd = layout::kTonesAt + layout::TonesBytes(c.W, c.H);
  if (size < tonesEnd) return Refuse(c, "файл короче, чем указано в его заголовке");
  const int64_t entriesPresent =
      std::max<int64_t>(size - layout::DoneEntryAt(c.W, c.H, 0), 0) / layout::kEntryBytes;
  c.DoneCount = static_cast<int32_t>(std::min<int64_t>(c.DoneCount, entriesPresent));

  const auto entries = static_cast<std::size_t>(layout::TonesBytes(c.W, c.H));
  c.tones.assign(entries, 0);
  if (!file.ReadAt(layout::kTonesAt, c.tones)) return Refuse(c, "файл не читается");
  c.pending.assign(entries, 3);
  if (!ApplyDoneList(file, size, c)) return Refuse(c, "файл не читается");
  c.verdict = AutosaveVerdict::Usable;
  return c;
}

}  // namespace lumark
