#pragma once

#include <filesystem>

#include "core/WindowPlace.h"

namespace lumark {

class Platform;
struct State;
class WindowModel;

// Where the main window stands and how large it is: at the first start the whole free area of the
// screen, later the place it had when it was closed (kept in window.ini beside conf.ini), always
// with its frame on the screen.
class WindowPlacing {
 public:
  // What the window is placed with.
  struct Parts {
    Platform& platform;
    State& state;
    WindowModel& window;
  };
  explicit WindowPlacing(const Parts& parts) : p_(parts) {}

  // At start-up: the place from window.ini, or the first start's, and the folder of the last picture.
  void Load();
  // The window manager's frame is known now or has changed: the window is kept on the screen.
  void FrameMeasured(const FrameMargins& frame);
  // The window was moved (by the operator or the window manager): the top left corner of its frame.
  void Moved(int left, int top);
  // At shutdown: the place and the folder of the last picture go to window.ini.
  void Save();

 private:
  std::filesystem::path MemoryPath() const;
  WindowPlace Current() const;
  void Take(const WindowPlace& place);
  ScreenRect AreaFor(const WindowPlace& place) const;

  Parts p_;
};

}  // namespace lumark
