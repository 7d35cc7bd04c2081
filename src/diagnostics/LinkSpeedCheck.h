#pragma once

#include <cstdint>
#include <string>

namespace lumark {

class MainTick;
class OperationBracket;
class OutputBuffer;
class Platform;
class Progress;
class RunningOperation;
struct State;
class WindowModel;

// The caption of a finished link speed check that counted `byteCount` bytes in its 20 seconds:
// "Скорость ", the bytes per second (whole bytes, by the number text rule) and " байт/сек".
std::string LinkRateCaption(int32_t byteCount);

// The link speed check of the test panel: for 20 seconds filler bytes are streamed through the output
// buffer, as fast as the link and the machine take them, and the rate is shown on the button.
class LinkSpeedCheck {
 public:
  // What the filler bytes are streamed and counted with.
  struct Parts {
    Platform& platform;
    State& state;
    WindowModel& window;
    MainTick& tick;
    OutputBuffer& out;
    OperationBracket& bracket;
    Progress& progress;
    RunningOperation& operation;
  };
  explicit LinkSpeedCheck(const Parts& parts) : p_(parts) {}

  void Chanel_Click();

 private:
  Parts p_;
};

}  // namespace lumark
