#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/FileSystem.h"
#include "core/PictureCodec.h"
#include "core/WindowPlace.h"

namespace lumark {

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};

// Everything the core asks of the operating system and the window toolkit. The Qt program and the
// tests (on a virtual clock) each provide one. Its picture loader is a PictureCodec.
class Platform : public PictureCodec {
 public:
  virtual ~Platform() = default;

  // Millisecond tick counter; it wraps like a 32-bit counter.
  virtual int32_t Tick() = 0;
  // Blocks for the given time; the window does not respond meanwhile.
  virtual void Sleep(int32_t ms) = 0;
  virtual void Beep() = 0;
  // Lets the window handle what is pending: repaints, timer ticks, clicks.
  virtual void Yield() = 0;
  // Lets the window repaint and answer the window system, and nothing else: the operator's input
  // and the timer wait for the next Yield. A write to a device that is slow to take its bytes is
  // cut into short ones with this between them; none of the program's handlers runs there.
  virtual void KeepWindowAlive() {}
  // Whether the window's texts and control states are shown to anyone. A dry run's program has no
  // one to show them to: its main tick leaves them as they stand, which keeps the run's many ticks
  // cheap and changes nothing the machine gets.
  virtual bool WindowShown() const { return true; }

  // The per-user folder of conf.ini, the autosave files and pic.tmp; it exists.
  virtual std::filesystem::path ProgramFolder() = 0;
  virtual LocalDateTime Now() = 0;

  virtual bool ClipboardHasBitmap() = 0;
  // Takes the clipboard's bitmap as the loaded picture; false when there is none.
  virtual bool PictureFromClipboard() = 0;

  // The file-open dialog, opened with the file-name field preset, in `folder` when it is one, else
  // in the user's pictures folder or home; the chosen path, "" when cancelled.
  virtual std::string OpenFileDialog(std::string_view presetName, const std::filesystem::path& folder) = 0;

  // The free area (without panels and docks) of the screen that holds the middle of `near`, or of the
  // main screen; empty where there is no screen to measure.
  virtual ScreenRect FreeScreenArea(const ScreenRect& /*near*/) { return {}; }

  // The system's modal message box with the error icon.
  virtual void SystemErrorBox(std::string_view title, std::string_view text) = 0;
  // A modal question with the buttons "Да" and "Нет" ("Нет" the default); true for "Да".
  virtual bool YesNoBox(std::string_view title, std::string_view text) = 0;
  // Ends the program at once: no further events are handled and the call does not return.
  [[noreturn]] virtual void EndProgram() = 0;

  // The calls that write the program's files.
  virtual FileSystem& Files() { return files_; }

 private:
  FileSystem files_;
};

}  // namespace lumark
