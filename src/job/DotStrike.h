#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Strikes one dot of a job and records it.
class DotStrike {
 public:
  explicit DotStrike(Program& program) : p_(program) {}

  void AddPset(int32_t Xp, int32_t Yp, uint8_t Z);

 private:
  Program& p_;
};

}  // namespace lumark
