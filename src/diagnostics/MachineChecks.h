#pragma once

#include <cstdint>
#include <string>

namespace lumark {

class Carriage;
class CommandSet;
class OperationBracket;
class OutputBuffer;
class Platform;
class Progress;
class RunningOperation;
class Settings;
struct State;
class WindowModel;

// The caption of a finished clock check whose 200 measured pauses of 50 ms took `elapsedMs` on the
// PC's clock: "Частота от нормы " and the machine's clock rate in percent of its norm, two decimals
// at most. 10,016 ms is the norm (100); a faster machine clock gives more. 0 ms measures nothing
// and gives "Тест не проведён".
std::string ClockCheckCaption(int32_t elapsedMs);

// The machine checks of the test panel: the machine's clock against the PC's, the two motors, the
// needle coil, a single strike and a run of strikes.
class MachineChecks {
 public:
  // What the checks drive the machine and show their results with.
  struct Parts {
    Platform& platform;
    State& state;
    WindowModel& window;
    OutputBuffer& out;
    CommandSet& commands;
    Carriage& carriage;
    OperationBracket& bracket;
    Progress& progress;
    Settings& settings;
    RunningOperation& operation;
  };
  explicit MachineChecks(const Parts& parts) : p_(parts) {}

  // The clock check: 400 pauses to fill the machine, then the time the PC needs to hand it 200 more.
  void GenTest_Click();
  // 0..3: one motor stage back or on (X: 0 "<", 1 ">"; Y: 2 "<", 3 ">"); 4: the carriage runs
  // round the rectangle of the two boxes until cancelled.
  void TestMotors_Click(int16_t Index);
  // The needle coil: 1 "Вкл", 0 "Откл". The coil and the drives stay as set.
  void TestTrans_Click(int16_t Index);
  // One strike with the strike and return times on the settings panel.
  void Ydar_Click();
  // Strikes as fast as the machine takes them, until cancelled.
  void generator_Click();

 private:
  // Queues pause commands of 50 ms, looking at "Отмена" before each; false once it was pressed.
  bool QueuePauses(int count);
  void StepMotorStage(int16_t Index);
  void RunMotors();
  // The side of the run rectangle that a box holds, in dots; a text that is no number gives 0.
  int32_t RunSide(int16_t box) const;
  bool Cancelled() const;
  void EnableCancel(bool enabled);

  Parts p_;
};

}  // namespace lumark
