#pragma once

#include <cstdint>

namespace lumark {

class Autosave;
class Carriage;
class CommandSet;
class EngravingRun;
class MachineList;
class MainTick;
class MessageWindow;
class OperationBracket;
class OutputBuffer;
class Platform;
class RunningOperation;
class Sketch;
class WindowModel;
struct AutosaveContents;
struct State;

// The restore panel: resuming a broken job from its autosave file, and the manual moves that align
// the carriage before "Продолжить".
class RestorePanel {
 public:
  // What a job is restored with, and what the carriage is aligned with.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    MainTick& tick;
    MessageWindow& message;
    OutputBuffer& out;
    MachineList& machines;
    CommandSet& commands;
    Carriage& carriage;
    OperationBracket& bracket;
    Sketch& sketch;
    EngravingRun& run;
    Autosave& autosave;
    RunningOperation& operation;
  };
  explicit RestorePanel(const Parts& parts) : p_(parts) {}

  // Loads the autosave file selected in the list for resuming.
  void File2_Click();
  // Deletes the autosave file named by MemPath and unloads the picture.
  void DeleteMem_Click();
  // 0..3 cursor steps, 4..7 offset steps, 8 one strike, 9 drives off.
  void Mov_Click(int16_t Index);
  // Lists the autosave files of the program folder.
  void RefreshFileList();

 private:
  void ForgetUnusableFile();
  void TakeOverMap(AutosaveContents& file);
  // Before a step or a strike the machine is asked who it is: one switched off and on since the
  // carriage was aligned counts afresh from where it stands, and is let go of before anything moves.
  bool MachineInStep();
  void StepCursor(int32_t dx, int32_t dy);
  void StepOffset(int axis, int16_t step);

  Parts p_;
};

}  // namespace lumark
