#pragma once

#include <cstdint>
#include <string>

namespace lumark {

class Program;

// The caption of a finished link speed check that counted `byteCount` bytes in its 20 seconds:
// "Скорость ", the bytes per second (whole bytes, by the number text rule) and " байт/сек".
std::string LinkRateCaption(int32_t byteCount);

// The link speed check of the test panel: for 20 seconds filler bytes are streamed through the output
// buffer, as fast as the link and the machine take them, and the rate is shown on the button.
class LinkSpeedCheck {
 public:
  explicit LinkSpeedCheck(Program& program) : p_(program) {}

  void Chanel_Click();

 private:
  Program& p_;
};

}  // namespace lumark
