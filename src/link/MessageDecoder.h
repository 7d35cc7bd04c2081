#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The decoder of the machine's messages.
class MessageDecoder {
 public:
  explicit MessageDecoder(Program& program) : p_(program) {}

  void IncomByte();

 private:
  Program& p_;
};

}  // namespace lumark
