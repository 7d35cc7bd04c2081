#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/Platform.h"
#include "sim/VirtualClock.h"

namespace lumark {

// Thrown out of the dry run's program when its owner has asked it to stop.
struct DryRunStopped {};

// The platform of a dry run: a virtual millisecond clock shared with the virtual machine (sleeping
// moves it on), the window's timer run at yields on that clock, a private program folder made in
// `parent` (the system's temporary folder when empty) and removed afterwards, and no window,
// clipboard or dialog. The owner stops the run through `stop`, which the clock and the yields look
// at.
class DryRunPlatform : public Platform {
 public:
  explicit DryRunPlatform(const std::filesystem::path& parent = {}, const std::atomic<bool>* stop = nullptr);
  ~DryRunPlatform() override;
  DryRunPlatform(const DryRunPlatform&) = delete;
  DryRunPlatform& operator=(const DryRunPlatform&) = delete;

  int32_t Tick() override;
  void Sleep(int32_t ms) override;
  void Beep() override {}
  void Yield() override;
  bool WindowShown() const override { return windowShown_; }
  std::filesystem::path ProgramFolder() override { return folder_; }
  LocalDateTime Now() override { return {}; }
  bool ClipboardHasBitmap() override { return false; }
  bool PictureFromClipboard() override { return false; }
  bool OpenPicture(int) override { return false; }
  bool SavePictureAsBmp(const std::filesystem::path&) override { return false; }
  void ClearPicture() override {}
  std::string OpenFileDialog(std::string_view, const std::filesystem::path&) override { return {}; }
  void SystemErrorBox(std::string_view, std::string_view) override {}
  // The run goes the way the button goes once the operator has agreed.
  bool YesNoBox(std::string_view, std::string_view) override { return true; }
  [[noreturn]] void EndProgram() override { throw DryRunStopped{}; }

  sim::VirtualClock& clock() { return clock_; }
  // The window's timer: runs at a yield once `intervalMs` have passed since it last ran, never
  // inside itself.
  void SetTimer(std::function<void()> tick, int32_t intervalMs = 100);
  // Whether the program's main tick keeps its texts and control states up to date (it does until
  // told otherwise).
  void ShowWindow(bool shown) { windowShown_ = shown; }

 private:
  void ThrowIfStopped() const {
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw DryRunStopped{};
  }

  const std::atomic<bool>* stop_;
  sim::VirtualClock clock_;
  std::filesystem::path folder_;
  std::function<void()> timer_;
  int32_t timerIntervalMs_ = 100;
  int64_t timerDueMs_ = 0;
  bool inTimer_ = false;
  bool windowShown_ = true;
};

// Removes the folders of dry runs that a killed program left in its program folder. Only at start,
// with the folder's lock held: no dry run of this folder can be running then.
void RemoveLeftoverDryRuns(const std::filesystem::path& programFolder);

}  // namespace lumark
