#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Makes a listed machine strike or buzz so that the operator can tell which row it is.
class ResponseTest {
 public:
  explicit ResponseTest(Program& program) : p_(program) {}

  void SelUdar_Click(int16_t Index);

 private:
  Program& p_;
};

}  // namespace lumark
