#include "support/FakePlatform.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace lumark::testing {

namespace fs = std::filesystem;

FakePlatform::FakePlatform() {
  std::string pattern = (fs::temp_directory_path() / "lumark-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary program folder");
  folder_ = pattern;
}

FakePlatform::~FakePlatform() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

int32_t FakePlatform::Tick() {
  return static_cast<int32_t>(static_cast<uint32_t>(clock_.NowMs() + tickOffsetMs));
}

void FakePlatform::Sleep(int32_t ms) {
  clock_.AdvanceUs(static_cast<int64_t>(ms) * 1000);
}

void FakePlatform::Yield() {
  ++yields;
  RunDue();
}

void FakePlatform::RunDue() {
  const int64_t nowMs = clock_.NowMs();
  if (timer_ && !inTimer_ && nowMs >= timerDueMs_) {
    timerDueMs_ = nowMs + timerIntervalMs_;
    inTimer_ = true;
    try {
      timer_();
    } catch (...) {
      inTimer_ = false;
      throw;
    }
    inTimer_ = false;
  }
  // Actions are taken off their lists before they run, since they may yield themselves.
  std::vector<Scheduled> due;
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
    if (timer_) nextMs = std::min(nextMs, std::max(timerDueMs_, clock_.NowMs() + 1));
    for (const Scheduled& s : scheduled_)
      nextMs = std::min(nextMs, std::max(s.dueMs, clock_.NowMs() + 1));
    clock_.AdvanceToUs(nextMs * 1000);
    Yield();
  }
}

bool FakePlatform::RunUntil(const std::function<bool()>& done, int32_t limitMs) {
  const int64_t endMs = clock_.NowMs() + limitMs;
  while (!done()) {
    if (clock_.NowMs() >= endMs) return false;
    RunFor(1);
  }
  return true;
}

namespace {

bool LooksLikeBitmap(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char signature[2] = {};
  return in.read(signature, 2) && signature[0] == 'B' && signature[1] == 'M';
}

}  // namespace

// The fake picture loader knows bitmaps only: it opens a file that starts like one and saves it
// again unchanged.
bool FakePlatform::OpenPicture(const fs::path& file) {
  if (!LooksLikeBitmap(file)) return false;
  loadedPicture_ = file;
  return true;
}

bool FakePlatform::SavePictureAsBmp(const fs::path& file) {
  if (loadedPicture_.empty()) return false;
  std::error_code error;
  if (fs::equivalent(loadedPicture_, file, error)) return true;
  fs::copy_file(loadedPicture_, file, fs::copy_options::overwrite_existing, error);
  return !error;
}

bool FakePlatform::PictureFromClipboard() {
  if (clipboardPicture.empty()) return false;
  loadedPicture_ = clipboardPicture;
  return true;
}

std::string FakePlatform::OpenFileDialog(std::string_view presetName) {
  dialogPresets.emplace_back(presetName);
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
  throw ProgramEnded{};
}

}  // namespace lumark::testing
