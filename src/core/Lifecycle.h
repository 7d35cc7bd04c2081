#pragma once

#include <cstdint>

namespace lumark {

class MachineList;
class MessageWindow;
class Platform;
class Settings;
class Sketch;
struct State;
class WindowModel;
class WindowPlacing;

// Start-up and shutdown of the main window.
class Lifecycle {
 public:
  // What the main window is started and shut down with.
  struct Parts {
    Platform& platform;
    State& state;
    WindowModel& window;
    MessageWindow& message;
    MachineList& machines;
    Sketch& sketch;
    Settings& settings;
    WindowPlacing& placing;
  };
  explicit Lifecycle(const Parts& parts) : p_(parts) {}

  void Form_Load();
  // A close is never refused, whatever its cause; the program ends at once afterwards.
  void Form_QueryUnload(int16_t Cancel = 0, int16_t UnloadMode = 0);

 private:
  Parts p_;
};

}  // namespace lumark
