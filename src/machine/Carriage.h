#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Carriage moves to dots, and the cursor cross over the sketch.
class Carriage {
 public:
  explicit Carriage(Program& program) : p_(program) {}

  void MovPush(int32_t Xp, int32_t Yp, int32_t COLOR, uint8_t RET);
  void SetPoint(int32_t Xp, int32_t Yp);
  void DrawCur(int32_t X, int32_t Y);

 private:
  Program& p_;
};

}  // namespace lumark
