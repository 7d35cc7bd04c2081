#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The autosave file of a job: its writer and the pending marks.
class Autosave {
 public:
  explicit Autosave(Program& program) : p_(program) {}

  void Save_Mem(uint8_t All);
  void ResetMemG();
  bool OpenJobFile();
  void CloseJobFile();

 private:
  Program& p_;
};

}  // namespace lumark
