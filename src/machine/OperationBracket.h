#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Opens and closes a machine operation.
class OperationBracket {
 public:
  explicit OperationBracket(Program& program) : p_(program) {}

  // Connects a machine if none is online, then sends the offsets, a 50 ms pause and all four timing
  // registers, and chooses the walking step intervals.
  void ONS();
  // With Wait 1 first waits (up to 30 s) until the machine has worked off everything sent; then
  // switches the drives off and appends the outcome to the status text.
  void OFF(uint8_t Wait);

 private:
  Program& p_;
};

}  // namespace lumark
