#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The perimeter and contour walks of the carriage.
class Walks {
 public:
  explicit Walks(Program& program) : p_(program) {}

  void Command6_Click(int16_t Index);

 private:
  Program& p_;
};

}  // namespace lumark
