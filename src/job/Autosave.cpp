#include "job/Autosave.h"

#include <algorithm>
#include <array>

#include "core/Program.h"
#include "job/AutosaveLayout.h"

namespace lumark {

namespace layout = autosave_layout;

bool Autosave::WriteInt32(int64_t offset, int32_t value) {
  return file_.WriteAt(offset, layout::Int32Bytes(value));
}

void Autosave::Save_Mem(uint8_t All) {
  State& s = p_.state;
  // The first write that fails ends the save; the job goes on without it.
  if (All >= 2 && !WriteInt32(layout::kDoneCountAt, s.DoneCount)) return;
  if (All >= 1 && !(WriteInt32(layout::kWidthAt, s.W) && WriteInt32(layout::kHeightAt, s.H))) return;
  if (!(WriteInt32(layout::kCursorXAt, s.Xcur) && WriteInt32(layout::kCursorYAt, s.Ycur))) return;
  if (All >= 1 && !WriteInt32(layout::kQualyAt, s.Qualy)) return;
  if (All < 2) return;
  std::array<uint8_t, layout::kBlockEntries * layout::kEntryBytes> block{};
  for (std::size_t k = 0; k < s.DoneRing.size(); ++k) {
    const auto bytes = layout::Int32Bytes(s.DoneRing[k]);
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(4 * k));
  }
  if (!file_.WriteAt(layout::DoneEntryAt(s.W, s.H, s.SavedCount), block)) return;
  s.SavedCount = s.DoneCount;
}

void Autosave::WriteTones() {
  const State& s = p_.state;
  if (s.W <= 0) return;
  const auto count = static_cast<std::size_t>(std::max<int64_t>(layout::TonesBytes(s.W, s.H), 0));
  file_.WriteAt(layout::kTonesAt, std::span(s.Tones).first(std::min(count, s.Tones.size())));
}

void Autosave::WriteDoneEntry(int32_t k, int32_t value) {
  const State& s = p_.state;
  WriteInt32(layout::DoneEntryAt(s.W, s.H, k), value);
}

void Autosave::ResetMemG() {
  State& s = p_.state;
  const auto marks = static_cast<std::size_t>(std::max<int64_t>(layout::DotCount(s.W, s.H) + 1, 0));
  std::fill_n(s.Pending.begin(), std::min(marks, s.Pending.size()), uint8_t{3});
}

bool Autosave::OpenJobFile() {
  State& s = p_.state;
  file_.Close();
  if (!s.MemPath.empty()) file_ = FileHandle::OpenForUpdate(s.MemPath);
  s.MemOpen = file_.IsOpen() ? 1 : 0;
  return file_.IsOpen();
}

void Autosave::CloseJobFile() {
  file_.Close();
  p_.state.MemOpen = 0;
}

}  // namespace lumark
