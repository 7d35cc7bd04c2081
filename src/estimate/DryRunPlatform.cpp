/*
 * Sleep moves the virtual clock on without waiting, Tick reads it, and Yield gives the timer its
 * turn. A requested stop comes out of Tick or Yield as an exception. The private folder lasts from
 * constructor to destructor.
 */
#include "estimate/DryRunPlatform.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "lumark-dry-run-";

}  // namespace

DryRunPlatform::DryRunPlatform(const fs::path& parent, const std::atomic<bool>* stop) : stop_(stop) {
  const fs::path in = parent.empty() ? fs::temp_directory_path() : parent;
  std::string pattern = (in / (std::string(kFolderPrefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the dry run");
  folder_ = pattern;
}

DryRunPlatform::~DryRunPlatform() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void RemoveLeftoverDryRuns(const fs::path& programFolder) {
  std::error_code error;
  for (fs::directory_iterator it(programFolder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    std::error_code ignored;
    // is_directory follows links, so a link to a folder needs its own test to be passed over.
    if (path.filename().string().starts_with(kFolderPrefix) && it->is_directory(ignored) &&
        !it->is_symlink(ignored))
      fs::remove_all(path, ignored);
  }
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
  // Missed ticks are not made up: with an interval of 100, a yield at 350 sets the next to 450.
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
