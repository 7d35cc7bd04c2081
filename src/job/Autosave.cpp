#include "job/Autosave.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>

#include "core/MessageWindow.h"
#include "core/Platform.h"
#include "core/State.h"
#include "job/AutosaveLayout.h"

namespace lumark {

namespace layout = autosave_layout;

namespace {

// How often the window is let answer while the disk takes a sync.
constexpr std::chrono::milliseconds kFlushLookMs{5};

constexpr std::size_t kCompareChunk = 64 * 1024;
constexpr int32_t kNoDot = -1;  // an entry the reader passes over

std::vector<uint8_t> EntryBytes(std::span<const int32_t> entries) {
  std::vector<uint8_t> bytes;
  bytes.reserve(entries.size() * layout::kEntryBytes);
  for (int32_t entry : entries) {
    const auto b = layout::Int32Bytes(entry);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

}  // namespace

bool Autosave::WriteInt32(int64_t offset, int32_t value) {
  return file_.WriteAt(offset, layout::Int32Bytes(value));
}

void Autosave::Save(What what) {
  State& s = p_.state;
  const bool withDoneList = what != What::Cursor;
  if (withDoneList) {
    // Comes before the retry test, which would otherwise judge a new list by the held entries of
    // an old one.
    FollowTheProgramsList();
    // A disk that failed lately is not asked again at every block: the entries are held until
    // they have doubled, or until the job starts, is cancelled or closed.
    if (what == What::DoneBlock && !held_.empty() && held_.size() < retryAt_) {
      HoldNewEntries();
      return;
    }
  }
  // The done list is tried only once the map is in the file, since its offsets depend on the map's
  // size.
  const bool recorded = !withDoneList || (WriteMap() && WriteDoneList());
  if (withDoneList && !recorded) {
    HoldNewEntries();
    // With blocks of 64: the first failure holds 64 and sets 128, the second block is only held,
    // and the third is tried. If that fails too, 192 are held and the next try waits for 384.
    retryAt_ = std::max<std::size_t>(2 * held_.size(), s.DoneRing.size());
  }
  if (!recorded || !(WriteInt32(layout::kCursorXAt, s.Xcur) && WriteInt32(layout::kCursorYAt, s.Ycur)))
    TellTheOperator();
}

void Autosave::HoldNewEntries() {
  State& s = p_.state;
  const auto fresh = static_cast<std::ptrdiff_t>(
      std::clamp<int64_t>(int64_t{s.DoneCount} - s.SavedCount, 0, static_cast<int64_t>(s.DoneRing.size())));
  held_.insert(held_.end(), s.DoneRing.begin(), s.DoneRing.begin() + fresh);
  s.SavedCount = s.DoneCount;
  through_ = 0;
}

// Compares the tones themselves, as two maps of equal size and scale can differ in them alone.
// Reading in chunks bounds the memory: 150 000 bytes are read as 65 536, 65 536 and 18 928.
bool Autosave::FileHoldsTheMap() const {
  const State& s = p_.state;
  std::array<uint8_t, 24> header{};
  if (!file_.ReadAt(0, header)) return false;
  const auto at = [&](int64_t offset) {
    return layout::Int32Of(
        std::span<const uint8_t>(header).subspan(static_cast<std::size_t>(offset)).first<4>());
  };
  if (at(layout::kWidthAt) != s.W || at(layout::kHeightAt) != s.H || at(layout::kQualyAt) != s.Qualy)
    return false;
  if (s.W <= 0 || s.H <= 0) return false;
  const auto tones = static_cast<std::size_t>(layout::TonesBytes(s.W, s.H));
  if (s.Tones.size() < tones) return false;
  std::vector<uint8_t> chunk(std::min(tones, kCompareChunk));
  for (std::size_t done = 0; done < tones; done += chunk.size()) {
    const std::size_t n = std::min(chunk.size(), tones - done);
    const std::span<uint8_t> part = std::span(chunk).first(n);
    if (!file_.ReadAt(layout::kTonesAt + static_cast<int64_t>(done), part)) return false;
    if (!std::equal(part.begin(), part.end(), s.Tones.begin() + static_cast<std::ptrdiff_t>(done)))
      return false;
  }
  return true;
}

bool Autosave::MapInFile() {
  if (!mapInFile_) mapInFile_ = file_.IsOpen() && FileHoldsTheMap();
  return *mapInFile_;
}

bool Autosave::WhileTheWindowAnswers(const std::function<bool()>& work) {
  // The disk may take a good part of a second when other files are being written back: the window
  // answers meanwhile, and the file's writes still follow one another in their order, since the
  // next waits for this one.
  std::future<bool> done = std::async(std::launch::async, work);
  while (done.wait_for(kFlushLookMs) != std::future_status::ready)
    p_.platform.KeepWindowAlive();
  return done.get();
}

bool Autosave::FlushToDisk() {
  return WhileTheWindowAnswers([this] { return file_.Flush(); });
}

bool Autosave::WriteMap() {
  if (MapInFile()) return true;
  const State& s = p_.state;
  // Until the tones are complete the file names no map: loaded, it is one without a job in it. That
  // reaches the disk before the first tone does.
  if (!(WriteInt32(layout::kWidthAt, 0) && FlushToDisk())) return false;
  if (s.W > 0) {
    const auto count = static_cast<std::size_t>(std::max<int64_t>(layout::TonesBytes(s.W, s.H), 0));
    const auto tones = std::span(s.Tones).first(std::min(count, s.Tones.size()));
    if (!WhileTheWindowAnswers([this, tones] { return file_.WriteAt(layout::kTonesAt, tones); }))
      return false;
    if (!FlushToDisk()) return false;
  }
  if (!(WriteInt32(layout::kHeightAt, s.H) && WriteInt32(layout::kQualyAt, s.Qualy) &&
        WriteInt32(layout::kWidthAt, s.W)))
    return false;
  mapInFile_ = true;
  return true;
}

void Autosave::FollowTheProgramsList() {
  const State& s = p_.state;
  if (listFile_ == s.MemPath && written_ >= 0 &&
      written_ + static_cast<int64_t>(held_.size()) == int64_t{s.SavedCount})
    return;
  listFile_ = s.MemPath;
  written_ = std::max(s.SavedCount, 0);
  held_.clear();
  retryAt_ = 0;
  through_ = 0;
}

bool Autosave::WriteDoneList() {
  State& s = p_.state;
  const auto fresh = static_cast<std::ptrdiff_t>(
      std::clamp<int64_t>(int64_t{s.DoneCount} - s.SavedCount, 0, static_cast<int64_t>(s.DoneRing.size())));
  // Behind the held and the new entries a block of entries that name no dot, rather than what the
  // ring held before: the next entries are written through there, and a count that a power cut
  // left on the disk ahead of them finds no dot in them.
  std::vector<int32_t> entries = held_;
  entries.insert(entries.end(), s.DoneRing.begin(), s.DoneRing.begin() + fresh);
  entries.insert(entries.end(), s.DoneRing.size(), kNoDot);
  const int64_t newCount = written_ + static_cast<int64_t>(held_.size()) + fresh;
  // A file that counts more entries than are in it as the program has them must not count those
  // while they are rewritten.
  const int64_t inFile = written_ + (held_.empty() ? std::max(through_, 0) : 0);
  if (countInFile_ > inFile) {
    if (!(WriteInt32(layout::kDoneCountAt, static_cast<int32_t>(written_)) && FlushToDisk())) return false;
    countInFile_ = written_;
  }
  if (!(file_.WriteAt(layout::DoneEntryAt(s.W, s.H, written_), EntryBytes(entries)) && FlushToDisk() &&
        WriteInt32(layout::kDoneCountAt, static_cast<int32_t>(newCount))))
    return false;
  countInFile_ = newCount;
  written_ = newCount;
  held_.clear();
  retryAt_ = 0;
  through_ = 0;
  s.SavedCount = s.DoneCount;
  return true;
}

void Autosave::WriteThrough() {
  const State& s = p_.state;
  FollowTheProgramsList();
  // Held entries, or one that failed, go out with the next block.
  if (through_ < 0 || !held_.empty() || !file_.IsOpen() || !MapInFile()) return;
  const auto fresh = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{s.DoneCount} - s.SavedCount, 0, static_cast<int64_t>(s.DoneRing.size())));
  for (; through_ < fresh; ++through_) {
    const int32_t entry = s.DoneRing[static_cast<std::size_t>(through_)];
    if (!WriteInt32(layout::DoneEntryAt(s.W, s.H, int64_t{s.SavedCount} + through_), entry)) break;
  }
  const int32_t count = s.SavedCount + through_;
  if (through_ < fresh || !WriteInt32(layout::kDoneCountAt, count)) {
    through_ = -1;
    TellTheOperator();
    return;
  }
  countInFile_ = count;
}

void Autosave::TellTheOperator() {
  const State& s = p_.state;
  if (toldFor_ == s.MemPath) return;
  toldFor_ = s.MemPath;
  p_.message.Msg("Не удаётся записать файл автосохранения:\r" + s.MemPath +
                     "\rГравировка продолжается. Пока программа открыта, «Продолжить» после отмены "
                     "возобновит её из памяти; в файле может не быть последних точек.",
                 kMainCaptionTitle, kOk, icon::kWarning);
}

void Autosave::WriteTones() {
  if (!WriteMap()) TellTheOperator();
}

void Autosave::ResetMemG() {
  State& s = p_.state;
  const auto marks = static_cast<std::size_t>(std::max<int64_t>(layout::DotCount(s.W, s.H) + 1, 0));
  std::fill_n(s.Pending.begin(), std::min(marks, s.Pending.size()), uint8_t{3});
  s.MapChanged();
}

bool Autosave::OpenJobFile() {
  State& s = p_.state;
  file_.Close();
  if (!s.MemPath.empty()) file_ = FileHandle::OpenForUpdate(p_.platform.Files(), s.MemPath);
  s.MemOpen = file_.IsOpen() ? 1 : 0;
  std::array<uint8_t, 4> count{};
  // A count that cannot be read, as in a new file, or a negative one is taken as 0. The held
  // entries are left alone, so they survive closing and reopening the same file.
  countInFile_ = file_.ReadAt(layout::kDoneCountAt, count) ? std::max(layout::Int32Of(count), 0) : 0;
  mapInFile_.reset();
  return file_.IsOpen();
}

void Autosave::CloseJobFile() {
  file_.Close();
  // The next file opened may hold another map, so the answer must be found again.
  mapInFile_.reset();
  p_.state.MemOpen = 0;
}

}  // namespace lumark
