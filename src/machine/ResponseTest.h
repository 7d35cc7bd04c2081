#pragma once

#include <cstdint>

namespace lumark {

class MachineList;
class OutputBuffer;
class RunningOperation;
struct State;
class UsbDriver;
class WindowModel;

// Makes a listed machine strike or buzz so that the operator can tell which row it is.
class ResponseTest {
 public:
  // What a listed machine is opened and made to answer with.
  struct Parts {
    State& state;
    const WindowModel& window;
    UsbDriver& usb;
    OutputBuffer& out;
    MachineList& machines;
    RunningOperation& operation;
  };
  explicit ResponseTest(const Parts& parts) : p_(parts) {}

  // Index 0 "Удар": one strike; 1 "Звук": a buzz of 1001 very short strikes. Opens the machine of
  // the selected ready row for this alone and closes it again.
  void SelUdar_Click(int16_t Index);

 private:
  // A timing register with its word (65535 - µs) and check byte.
  void QueueRegister(uint8_t command, int32_t microseconds);

  Parts p_;
};

}  // namespace lumark
