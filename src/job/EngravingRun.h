#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The engraving job: the order of the dots, pause, cancel and the end of the job.
class EngravingRun {
 public:
  explicit EngravingRun(Program& program) : p_(program) {}

  void Engrave_Click(int16_t Index);
  void Can_Click();
  void Pause_Click(int16_t Index);

 private:
  Program& p_;
};

}  // namespace lumark
