#pragma once

#include <cstdint>

namespace lumark {

class RestorePanel;
class WindowModel;

// The buttons that call up and put away the panels over the main column. Showing a panel does not
// hide the others; each is closed by its own "<<< Убрать".
class Panels {
 public:
  // What the panels are called up and put away with.
  struct Parts {
    WindowModel& window;
    RestorePanel& restore;
  };
  explicit Panels(const Parts& parts) : p_(parts) {}

  void Connect_Click(int16_t Index);
  void VisSovm_Click(int16_t Index);
  void DSvis_Click(int16_t Index);
  void VtestEn_Click(int16_t Index);

 private:
  Parts p_;
};

}  // namespace lumark
