#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Opens and closes a machine operation.
class OperationBracket {
 public:
  explicit OperationBracket(Program& program) : p_(program) {}

  void ONS();
  void OFF(uint8_t Wait);

 private:
  Program& p_;
};

}  // namespace lumark
