#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The link-rate test of the test panel.
class LinkTest {
 public:
  explicit LinkTest(Program& program) : p_(program) {}

  void Chanel_Click();

 private:
  Program& p_;
};

}  // namespace lumark
