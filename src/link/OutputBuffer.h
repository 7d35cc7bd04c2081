#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The output buffer: every byte for the machine is queued here and written out in blocks.
class OutputBuffer {
 public:
  explicit OutputBuffer(Program& program) : p_(program) {}

  void SendByte(int16_t Data, int32_t TimeWait);
  void SendWord(int32_t Data);
  void USB_Time(int32_t U_Read, int32_t U_Write);

 private:
  Program& p_;
};

}  // namespace lumark
