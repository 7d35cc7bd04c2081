#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumark {

// A rectangle of the desktop in the window's pixels (the toolkit's, after any scale factor).
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// How far the window manager's frame (title bar, borders) reaches beyond the window's inside.
struct FrameMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const FrameMargins&, const FrameMargins&) = default;
};

// Where the main window stands: the top left corner of its frame, and the size of its inside.
struct WindowPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The place that takes the whole free area, frame included: as much of the sketch as the screen
// can show.
WindowPlace FillArea(const ScreenRect& area, const FrameMargins& frame);

// The place moved, and made smaller only where it must be, so that the window with its frame lies
// inside the area.
WindowPlace FitInArea(WindowPlace place, const ScreenRect& area, const FrameMargins& frame);

// What window.ini in the program folder keeps from one start to the next.
struct WindowMemory {
  std::optional<WindowPlace> place;
  std::string pictureFolder;  // the folder of the last picture chosen or dropped; "" none
};

inline constexpr char kWindowMemoryFileName[] = "window.ini";

// The file's text: one key=value a line. Unknown lines, and a place with a missing or unusable
// number, are left out, so any bytes at all are read without fault.
WindowMemory ParseWindowMemory(std::string_view text);
std::string WindowMemoryText(const WindowMemory& memory);

}  // namespace lumark
