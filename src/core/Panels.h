#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The buttons that call up and put away the panels over the main column. Showing a panel does not
// hide the others; each is closed by its own "<<< Убрать".
class Panels {
 public:
  explicit Panels(Program& program) : p_(program) {}

  void Connect_Click(int16_t Index);
  void VisSovm_Click(int16_t Index);
  void DSvis_Click(int16_t Index);
  void VtestEn_Click(int16_t Index);

 private:
  Program& p_;
};

}  // namespace lumark
