#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace lumark {

struct State;
class WindowModel;
class Platform;
class MessageWindow;
struct Control;
struct ConfFound;

// The settings panel, conf.ini, and the timing values the settings become. The panel's boxes are
// the master copy: loading writes into them, applying and saving read from them.
class Settings {
 public:
  // What the settings are read from, written with and applied to.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    MessageWindow& message;
  };
  explicit Settings(const Parts& parts) : p_(parts) {}

  // Start-up: the defaults, then the file's values, then applied. With no file the defaults are
  // written and the operator is told.
  void Conf_load();
  // Writes conf.ini from the panel, then applies. A file that cannot be written leaves the panel's
  // settings applied all the same. A file that could not be read at start is not written over until
  // the operator saves ("Применить", Enter in a time box).
  void Conf_save();
  // Turns the panel's texts into the timing values and the resolution; nothing is sent.
  void Conf_enter();
  void Appy_Click();
  void DP_Click();
  // The range guard of the time boxes.
  void WYZ_Change();
  void WWZ_Change();
  void WWD_Change(int16_t Index);
  // Enter in a time box saves.
  void WYZ_KeyDown(int16_t KeyCode, int16_t Shift);
  void WWZ_KeyDown(int16_t KeyCode, int16_t Shift);
  void WWD_KeyDown(int16_t Index, int16_t KeyCode, int16_t Shift);

 private:
  std::filesystem::path ConfPath() const;
  Control& TimeBox(std::size_t line);
  void GuardTimeBox(std::size_t line);
  void SetDefaults();
  void TakeFound(const ConfFound& found);
  // Saves and applies; false when the file could not be written.
  bool SaveAndApply();
  bool WriteConfFile();
  void ReportWriteFailure();
  // Enter, or "Применить": the operator asked for the save and hears how it went.
  void SaveAsked();

  Parts p_;
  // A file that cannot be written is reported once, not at every one of the many saves that follow;
  // a save the operator asks for, or a later success, starts over.
  bool writeFailureReported_ = false;
  // conf.ini was there but could not be read at start (not a regular file, too long, no access):
  // the program's own saves leave it as it is.
  bool unreadFileKept_ = false;
};

}  // namespace lumark
