#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "sim/VirtualClock.h"

namespace lumark::testing {

// Thrown by FakePlatform::EndProgram: the program ends at once, out of any nested loop.
struct ProgramEnded {};

// The platform of the tests: a virtual millisecond clock (sleeping moves it on), a window timer and
// scheduled actions that run at yields, recorded beeps and message boxes, and a temporary program
// folder that is removed afterwards.
class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  int32_t Tick() override;
  void Sleep(int32_t ms) override;
  void Beep() override { ++beeps; }
  void Yield() override;
  void KeepWindowAlive() override { ++windowKeptAlive; }
  std::filesystem::path ProgramFolder() override { return folder_; }
  LocalDateTime Now() override { return now; }
  bool ClipboardHasBitmap() override { return !clipboardPicture.empty(); }
  bool PictureFromClipboard() override;
  bool OpenPicture(int file) override;
  bool SavePictureAsBmp(const std::filesystem::path& file) override;
  void ClearPicture() override { loadedPicture_.reset(); }
  std::string OpenFileDialog(std::string_view presetName, const std::filesystem::path& folder) override;
  ScreenRect FreeScreenArea(const ScreenRect& /*near*/) override { return freeScreenArea; }
  void SystemErrorBox(std::string_view title, std::string_view text) override;
  bool YesNoBox(std::string_view title, std::string_view text) override;
  [[noreturn]] void EndProgram() override;
  FileSystem& Files() override { return files != nullptr ? *files : Platform::Files(); }

  sim::VirtualClock& clock() { return clock_; }

  // The window's timer: `tick` runs at a yield once `intervalMs` have passed since it last ran, and
  // never inside itself (as a toolkit timer does not fire again while its handler runs).
  void SetTimer(std::function<void()> tick, int32_t intervalMs = 100);
  // Runs `action` at the first yield at least `ms` from now.
  void After(int32_t ms, std::function<void()> action);
  // Runs `action` at every yield until it returns true.
  void OnYield(std::function<bool()> action);
  // Forgets every action of OnYield and After, as when a test starts afresh.
  void ClearActions();
  // Lets the idle event loop run for `ms`: time passes and the timer and the due actions run.
  void RunFor(int32_t ms);
  // Runs the idle event loop until `done` holds or `limitMs` have passed; false on the limit.
  bool RunUntil(const std::function<bool()>& done, int32_t limitMs);

  // What the tests set and read.
  LocalDateTime now{2026, 12, 21, 1, 49, 37};
  int32_t tickOffsetMs = 0;  // added to the clock's milliseconds by Tick()
  int beeps = 0;
  int yields = 0;
  int windowKeptAlive = 0;  // calls of KeepWindowAlive: no action, no timer, no time runs there
  std::filesystem::path clipboardPicture;            // a picture file standing for the clipboard's bitmap
  std::string dialogAnswer;                          // what the file dialog returns
  std::vector<std::string> dialogPresets;            // the preset names the dialog was opened with
  std::vector<std::filesystem::path> dialogFolders;  // and the folders it was opened in
  ScreenRect freeScreenArea;                         // empty: no screen to measure
  struct ErrorBox {
    std::string title, text;
  };
  std::vector<ErrorBox> errorBoxes;
  struct Question {
    std::string title, text;
  };
  std::vector<Question> questions;  // what the operator was asked, in order
  bool answerYes = true;            // the answer to every question: "Да", as a button that did not ask
  bool ended = false;
  FileSystem* files = nullptr;  // a file layer with faults, when a test puts one in

 private:
  struct Scheduled {
    int64_t dueMs;
    std::function<void()> action;
  };
  void RunDue();

  sim::VirtualClock clock_;
  std::filesystem::path folder_;
  std::optional<std::vector<uint8_t>> loadedPicture_;  // the bytes of the opened picture
  std::function<void()> timer_;
  int32_t timerIntervalMs_ = 100;
  int64_t timerDueMs_ = 0;
  bool inTimer_ = false;
  std::vector<Scheduled> scheduled_;
  std::vector<std::function<bool()>> onYield_;
};

}  // namespace lumark::testing
