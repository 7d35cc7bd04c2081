/*
 * Runs a dry run on virtual time: sleeping moves the clock, and Tick, Yield and the timer read it.
 * Once the owner's flag is set, the next Tick or Yield throws, which unwinds the run.
 */
#include "estimate/DryRunPlatform.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace lumark {

namespace fs = std::filesystem;

DryRunPlatform::DryRunPlatform(const std::atomic<bool>* stop) : stop_(stop) {
  std::string pattern = (fs::temp_directory_path() / "lumark-dry-run-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern then holds the folder's real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the dry run");
  folder_ = pattern;
}

DryRunPlatform::~DryRunPlatform() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

int32_t DryRunPlatform::Tick() {
  ThrowIfStopped();
  return static_cast<int32_t>(static_cast<uint32_t>(clock_.NowMs()));
}

void DryRunPlatform::Sleep(int32_t ms) {
  clock_.AdvanceUs(static_cast<int64_t>(ms) * 1000);
}

void DryRunPlatform::Yield() {
  ThrowIfStopped();
  if (!timer_ || inTimer_ || clock_.NowMs() < timerDueMs_) return;
  // Counted from now, so a long sleep gives one tick and not a burst.
  timerDueMs_ = clock_.NowMs() + timerIntervalMs_;
  inTimer_ = true;
  // Clears the flag even when the tick throws.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inTimer_};
  timer_();
}

void DryRunPlatform::SetTimer(std::function<void()> tick, int32_t intervalMs) {
  timer_ = std::move(tick);
  timerIntervalMs_ = intervalMs;
  timerDueMs_ = clock_.NowMs() + intervalMs;
}

}  // namespace lumark
