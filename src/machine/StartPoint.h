#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Placing the picture on the workpiece: presets and clicks on the sketch.
class StartPoint {
 public:
  explicit StartPoint(Program& program) : p_(program) {}

  void Pos_Click(int16_t Index);
  void PhLog_Click();
  void Lp_MouseDown(int16_t Button, int16_t Shift, float X, float Y);

 private:
  Program& p_;
};

}  // namespace lumark
