#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The machine tests of the test panel.
class MachineTests {
 public:
  explicit MachineTests(Program& program) : p_(program) {}

  void GenTest_Click();
  void TestMotors_Click(int16_t Index);
  void TestTrans_Click(int16_t Index);
  void Ydar_Click();
  void generator_Click();

 private:
  Program& p_;
};

}  // namespace lumark
