#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Controls.h"

namespace lumark {

class RestorePanel;
struct Control;
class WindowModel;

// A control by its name and index.
struct ControlRef {
  ControlName name = ControlName::None;
  int index = 0;

  friend bool operator==(const ControlRef&, const ControlRef&) = default;
};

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

  // The panels shown, from the lowest to the one on top, brought up to date with what is shown now:
  // a panel shown later lies over those shown before it (of several at once, the later in the window).
  const std::vector<ControlName>& StackNow();
  // For each control of the window model, in its order: true when a shown panel lies over the
  // middle of the control, so that the operator cannot see it.
  std::vector<bool> CoveredNow();
  // "<<< Убрать" of the panel on top; none when no panel is shown.
  std::optional<ControlRef> CloseButtonOfTop();

 private:
  bool Covered(const Control& control) const;

  Parts p_;
  std::vector<ControlName> stack_;
};

// The button of the main column that shows the panel, and the one on the panel that hides it.
ControlRef OpenerOf(ControlName panel);
ControlRef CloserOf(ControlName panel);

}  // namespace lumark
