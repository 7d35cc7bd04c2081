#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The status request and the machine number: question and answer with the machine.
class SetupExchange {
 public:
  explicit SetupExchange(Program& program) : p_(program) {}

  uint8_t Stan_Get_Setup(int32_t TimeOut);
  void Stan_Setup();

 private:
  Program& p_;
};

}  // namespace lumark
