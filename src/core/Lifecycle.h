#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Start-up and shutdown of the main window.
class Lifecycle {
 public:
  explicit Lifecycle(Program& program) : p_(program) {}

  void Form_Load();
  // A close is never refused, whatever its cause; the program ends at once afterwards.
  void Form_QueryUnload(int16_t Cancel = 0, int16_t UnloadMode = 0);

 private:
  Program& p_;
};

}  // namespace lumark
