#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Finds a machine again after its USB link failed.
class LinkRecovery {
 public:
  explicit LinkRecovery(Program& program) : p_(program) {}

  void Reconnect();
  void rrr_Click(int16_t Index);

 private:
  Program& p_;
};

}  // namespace lumark
