/*
 * Plays the operating system for tests, on a virtual clock and in a temporary program folder.
 * RunFor moves the clock from one due moment to the next and yields at each, and the yield runs
 * the timer, the scheduled actions and the hooks, in that order. Dialogs and boxes record what
 * they were asked and return answers set beforehand. A picture must be loaded from a file or the
 * clipboard before it can be saved.
 */
#include "support/FakePlatform.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumark::testing {

namespace fs = std::filesystem;

FakePlatform::FakePlatform() {
  // mkdtemp writes the unique name over the X's in place, so the string must be writable and then
  // holds the folder's path.
  std::string pattern = (fs::temp_directory_path() / "lumark-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary program folder");
  folder_ = pattern;
}

FakePlatform::~FakePlatform() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(folder_, ignored);
}

int32_t FakePlatform::Tick() {
  // Keeps the low 32 bits, so the count wraps into negative values: 2147483648 reads as
  // -2147483648. tickOffsetMs shifts this count but not the clock that timers use.
  return static_cast<int32_t>(static_cast<uint32_t>(clock_.NowMs() + tickOffsetMs));
}

void FakePlatform::Sleep(int32_t ms) {
  // Widened before multiplying, as 32 bits would overflow above 2147483 ms. Work that falls due
  // meanwhile waits for a yield.
  clock_.AdvanceUs(static_cast<int64_t>(ms) * 1000);
}

void FakePlatform::Yield() {
  ++yields;
  RunDue();
}

void FakePlatform::RunDue() {
  const int64_t nowMs = clock_.NowMs();
  if (timer_ && !inTimer_ && nowMs >= timerDueMs_) {
    // Counted from now, so missed ticks are dropped: with an interval of 100, a tick due at 100
    // but reached at 350 runs once, then at 450. The flag keeps a tick that yields from entering
    // itself.
    timerDueMs_ = nowMs + timerIntervalMs_;
    inTimer_ = true;
    try {
      timer_();
    } catch (...) {
      // EndProgram throws through here; a flag left set would stop the timer for good.
      inTimer_ = false;
      throw;
    }
    inTimer_ = false;
  }
  // Actions are taken off their lists before they run, since they may yield themselves.
  std::vector<Scheduled> due;
  // Due actions run in the order they were added, whatever their due times.
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->dueMs <= nowMs) {
      due.push_back(std::move(*it));
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
  for (Scheduled& s : due)
    s.action();
  if (!onYield_.empty()) {
    // Hooks may call OnYield themselves, which could reallocate the list being walked, so they run
    // from a local one. A hook that returns true is finished; false keeps it for the next yield.
    auto hooks = std::move(onYield_);
    onYield_.clear();
    std::vector<std::function<bool()>> keep;
    for (auto& hook : hooks) {
      if (!hook()) keep.push_back(std::move(hook));
    }
    // Hooks added while the others ran go behind the ones kept.
    for (auto& added : onYield_)
      keep.push_back(std::move(added));
    onYield_ = std::move(keep);
  }
}

void FakePlatform::SetTimer(std::function<void()> tick, int32_t intervalMs) {
  // An empty function stops the timer, since RunDue tests it before calling.
  timer_ = std::move(tick);
  timerIntervalMs_ = intervalMs;
  timerDueMs_ = clock_.NowMs() + intervalMs;
}

void FakePlatform::After(int32_t ms, std::function<void()> action) {
  scheduled_.push_back({clock_.NowMs() + ms, std::move(action)});
}

void FakePlatform::OnYield(std::function<bool()> action) {
  onYield_.push_back(std::move(action));
}

void FakePlatform::ClearActions() {
  onYield_.clear();
  scheduled_.clear();
}

void FakePlatform::RunFor(int32_t ms) {
  const int64_t endMs = clock_.NowMs() + ms;
  while (clock_.NowMs() < endMs) {
    int64_t nextMs = endMs;
    // At least 1 ms ahead, or an overdue timer that cannot run, as when a tick calls RunFor, would
    // hold the clock still and loop forever.
    if (timer_) nextMs = std::min(nextMs, std::max(timerDueMs_, clock_.NowMs() + 1));
    for (const Scheduled& s : scheduled_)
      nextMs = std::min(nextMs, std::max(s.dueMs, clock_.NowMs() + 1));
    clock_.AdvanceToUs(nextMs * 1000);
    Yield();
  }
}

bool FakePlatform::RunUntil(const std::function<bool()>& done, int32_t limitMs) {
  const int64_t endMs = clock_.NowMs() + limitMs;
  // Tested before time moves, so a condition already met costs nothing, even with a limit of 0.
  while (!done()) {
    if (clock_.NowMs() >= endMs) return false;
    RunFor(1);
  }
  return true;
}

namespace {

// The whole of an open file, read from its start.
std::optional<std::vector<uint8_t>> BytesOf(int file) {
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> chunk{};
  for (;;) {
    // Reading at an explicit offset ignores the descriptor's position and leaves it unchanged;
    // short reads simply continue from the bytes gathered.
    const ssize_t got = ::pread(file, chunk.data(), chunk.size(), static_cast<off_t>(bytes.size()));
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
}

bool LooksLikeBitmap(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

}  // namespace

// The fake picture loader knows bitmaps only: it opens a file that starts like one and saves it
// again unchanged.
bool FakePlatform::OpenPicture(int file) {
  std::optional<std::vector<uint8_t>> bytes = BytesOf(file);
  // A refused file leaves the picture loaded earlier in place.
  if (!bytes || !LooksLikeBitmap(*bytes)) return false;
  loadedPicture_ = std::move(bytes);
  return true;
}

bool FakePlatform::SavePictureAsBmp(const fs::path& file) {
  if (!loadedPicture_) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(loadedPicture_->data()),
            static_cast<std::streamsize>(loadedPicture_->size()));
  // Flushing first lets a failed write of buffered bytes show in the result.
  return static_cast<bool>(out.flush());
}

bool FakePlatform::PictureFromClipboard() {
  if (clipboardPicture.empty()) return false;
  std::ifstream in(clipboardPicture, std::ios::binary);
  if (!in) return false;
  loadedPicture_ = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  return true;
}

std::string FakePlatform::OpenFileDialog(std::string_view presetName, const std::filesystem::path& folder) {
  dialogPresets.emplace_back(presetName);
  dialogFolders.push_back(folder);
  return dialogAnswer;
}

void FakePlatform::SystemErrorBox(std::string_view title, std::string_view text) {
  errorBoxes.push_back({std::string(title), std::string(text)});
}

bool FakePlatform::YesNoBox(std::string_view title, std::string_view text) {
  questions.push_back({std::string(title), std::string(text)});
  return answerYes;
}

void FakePlatform::EndProgram() {
  ended = true;
  // The throw keeps control from returning to the caller, so whoever drives the program must catch
  // ProgramEnded.
  throw ProgramEnded{};
}

}  // namespace lumark::testing
