#pragma once

#include <cstdint>

#include "machine/WalkHooks.h"

namespace lumark {

class Autosave;
class Carriage;
class MachineList;
class MachineWait;
class OperationBracket;
class RunningOperation;
class Settings;
struct State;
class WindowModel;

// The preset start points of a W x H dot map, numbered 0 to 8 from the top-left corner, left to
// right and row by row: the corners, the middles of the edges and the centre. "Half" of a side is
// rounded to the nearest integer, halves to even, so half of 5 is 2 and half of 7 is 4.
WalkPoint PresetPoint(int16_t Index, int32_t W, int32_t H);

// Placing the picture on the workpiece: nine presets or a click on the sketch, each either
// declaring that the carriage already stands over the dot or driving it there.
class StartPoint {
 public:
  // What the picture is placed with.
  struct Parts {
    State& state;
    WindowModel& window;
    MachineList& machines;
    Carriage& carriage;
    OperationBracket& bracket;
    MachineWait& wait;
    Autosave& autosave;
    Settings& settings;
    RunningOperation& operation;
  };
  explicit StartPoint(const Parts& parts) : p_(parts) {}

  // A preset: declared in "Позиция" mode, driven to in "Переместить" mode.
  void Pos_Click(int16_t Index);
  // The mode toggle shows its mode.
  void PhLog_Click();
  // A click on the sketch: a plain left click drives the carriage to the dot, a Ctrl-click declares
  // it; every click first saves and applies the settings. Ignored while an operation runs.
  void Lp_MouseDown(int16_t Button, int16_t Shift, float X, float Y);

 private:
  // Inside an opened operation: drives the carriage to the dot, closes the operation once the
  // machine has got there (sending it again after a lost link), and keeps the new cursor in the
  // autosave file.
  void DriveTo(WalkPoint dot);
  // The new cursor goes into the picture's autosave file, once the carriage has really moved.
  void SaveCursor();

  Parts p_;
};

}  // namespace lumark
