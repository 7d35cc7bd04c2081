#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The progress bar and the elapsed and remaining time of a long task.
class Progress {
 public:
  explicit Progress(Program& program) : p_(program) {}

  void Schet(int32_t TaktMaxSet);

 private:
  Program& p_;
};

}  // namespace lumark
