#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Controls.h"
#include "core/WindowPlace.h"

namespace lumark {

// The state of one control, as the procedures read and write it. Places and sizes are pixels,
// relative to the parent.
struct Control {
  ControlName name = ControlName::None;
  int16_t index = 0;
  ControlKind kind = ControlKind::Label;
  ControlName parent = ControlName::None;

  std::string caption;
  std::string text;     // text boxes
  std::string hint;     // tool tip
  std::string picture;  // glyph of a picture button
  bool enabled = true;
  bool visible = true;
  bool monospace = false;

  int value = 0;  // toggles and options: 1 set, 0 clear; scroll bars: the position
  int max = 0;    // scroll bars run from 0 to max
  int smallChange = 1;
  int largeChange = 1;

  std::vector<std::string> items;  // lists, drop-down lists and file lists
  int listIndex = -1;              // the selected item, -1 for none
  std::string pattern;             // file lists: the file pattern

  int dropMode = 0;  // 1 when the control accepts dropped files

  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A persistent image of 32-bit pixels 0x00RRGGBB. What is drawn into it becomes visible on the
// screen at the next refresh.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t refreshes = 0;  // raised by every refresh; the window repaints when it changes

  // A new image of the given size in one colour.
  void Reset(int newWidth, int newHeight, uint32_t colour);
  // Pixels outside the image are not drawn.
  void Set(int x, int y, uint32_t colour);
  uint32_t At(int x, int y) const;
  void Refresh() { ++refreshes; }
};

inline constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return (r << 16) | (g << 8) | b;
}

// One of the four red lines of the cursor cross, in sketch pixels.
struct CursorLine {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The progress box: a red bar from the left edge and a text.
struct ProgressBox {
  int barWidth = 0;  // pixels
  std::string text;
  int textX = 0;
};

// The program's message window.
struct MessageWindowModel {
  // The title a message gave; one titled "///" has the main window's caption instead, as it stands
  // while the message is shown (a job that ends meanwhile takes " (Гравировка)" off both).
  std::string title;
  bool titleIsTheCaption = false;
  std::string text;
  std::string button;
  uint8_t icon = 0;  // 0 information, 1 warning, 2 error
  bool visible = false;
  uint32_t shows = 0;  // raised by every message: the window comes to the front, centred, with focus
};

// The main window itself.
struct FormModel {
  std::string caption;
  bool visible = false;
  // Where the top left corner of the frame stands; the window manager chooses while not placed.
  bool placed = false;
  int left = 0;
  int top = 0;
  int width = 392;  // pixels, the inside
  int height = 560;
  // The inner size that the layout works with; the window reports it when it is resized.
  int innerWidth = 392;
  int innerHeight = 560;
  // The window manager's frame around the inside, as the window last measured it.
  FrameMargins frame;
};

// Plain data for every part of the window. The Qt view draws it and reports events; the core reads
// and writes it where the procedures speak of a caption, an enabled state, a text or a list.
class WindowModel {
 public:
  WindowModel();

  // Looked up dozens of times by every run of the main tick, so kept inline; an unknown control throws.
  Control& operator()(ControlName name, int index = 0) {
    const int slot = SlotOf(name, index);
    if (slot < 0) ThrowNoControl(name, index);
    return controls_[static_cast<std::size_t>(slot)];
  }
  const Control& operator()(ControlName name, int index = 0) const {
    return const_cast<WindowModel&>(*this)(name, index);
  }
  bool Has(ControlName name, int index = 0) const;
  // What the message window's title says now.
  const std::string& MessageTitle() const { return message.titleIsTheCaption ? form.caption : message.title; }

  std::vector<Control>& controls() { return controls_; }
  const std::vector<Control>& controls() const { return controls_; }

  FormModel form;
  MessageWindowModel message;
  Bitmap sketch;  // the persistent image of Lp
  std::array<CursorLine, 4> cursor{};
  ProgressBox progress;  // PROC

 private:
  int SlotOf(ControlName name, int index) const {
    const auto n = static_cast<std::size_t>(name);
    if (n >= static_cast<std::size_t>(kControlNameCount) || index < 0) return -1;
    const int slot = firstSlot_[n] + index;
    if (slot >= firstSlot_[n + 1]) return -1;
    return slots_[static_cast<std::size_t>(slot)];
  }
  [[noreturn]] static void ThrowNoControl(ControlName name, int index);

  std::vector<Control> controls_;
  std::array<int, kControlNameCount + 1> firstSlot_{};  // where each name's indices start in slots_
  std::vector<int> slots_;                              // control position per (name, index), -1 none
};

}  // namespace lumark
