/*
 * Shows and hides panels on button clicks and works out which of them lie over the other controls.
 * The click handlers change only visibility in the window model; stack_ catches up when StackNow
 * runs. CoveredNow and CloseButtonOfTop call it first, because Covered and the choice of the top
 * panel rely on a current stack_.
 */
#include "core/Panels.h"

#include <algorithm>

#include "core/WindowModel.h"
#include "job/RestorePanel.h"

namespace lumark {

namespace {

using N = ControlName;

struct PanelButtons {
  N panel;
  ControlRef opener;
  ControlRef closer;
};

// Index 1 opens and index 0 closes in each row, which is what the click handlers test for.
constexpr PanelButtons kPanelButtons[] = {
    {N::CrpoPan, {N::Crop, 1}, {N::Crop, 0}},       {N::ConMenu, {N::Connect, 1}, {N::Connect, 0}},
    {N::VisDset, {N::DSvis, 1}, {N::DSvis, 0}},     {N::Sovmest, {N::VisSovm, 1}, {N::VisSovm, 0}},
    {N::VisTest, {N::VtestEn, 1}, {N::VtestEn, 0}},
};

// A name that is not in the table gets the first row, CrpoPan's buttons, so the caller cannot tell
// it was unknown.
const PanelButtons& ButtonsOf(ControlName panel) {
  const auto* found = std::ranges::find(kPanelButtons, panel, &PanelButtons::panel);
  return found != std::end(kPanelButtons) ? *found : kPanelButtons[0];
}

bool IsPanel(const Control& c) {
  return c.kind == ControlKind::Frame;
}

// The control's rectangle in the window's inside, through the places of the controls it sits in.
ScreenRect PlaceInWindow(const WindowModel& w, const Control& control) {
  // Starts relative to the parent; a left of 10 inside a frame at 100 ends as 110.
  ScreenRect r{control.left, control.top, control.width, control.height};
  for (const Control* c = &control; c->parent != N::None;) {
    c = &w(c->parent);
    r.left += c->left;
    r.top += c->top;
  }
  return r;
}

// The right and bottom edges lie outside: left 10 with width 20 holds x from 10 to 29.
bool HoldsPoint(const ScreenRect& r, int x, int y) {
  return x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
}

}  // namespace

ControlRef OpenerOf(ControlName panel) {
  return ButtonsOf(panel).opener;
}

ControlRef CloserOf(ControlName panel) {
  return ButtonsOf(panel).closer;
}

void Panels::Connect_Click(int16_t Index) {
  p_.window(N::ConMenu).visible = Index == 1;
  // Runs on closing as well as on opening.
  p_.restore.RefreshFileList();
}

void Panels::VisSovm_Click(int16_t Index) {
  p_.window(N::Sovmest).visible = Index == 1;
  p_.restore.RefreshFileList();
}

void Panels::DSvis_Click(int16_t Index) {
  p_.window(N::VisDset).visible = Index == 1;
}

void Panels::VtestEn_Click(int16_t Index) {
  p_.window(N::VisTest).visible = Index == 1;
}

const std::vector<ControlName>& Panels::StackNow() {
  const WindowModel& w = p_.window;
  // Erasing keeps the order of the rest. A panel hidden and shown again between two calls keeps
  // its old place.
  std::erase_if(stack_, [&w](N panel) { return !w(panel).visible; });
  for (const Control& c : w.controls()) {
    if (IsPanel(c) && c.visible && std::ranges::find(stack_, c.name) == stack_.end())
      stack_.push_back(c.name);
  }
  return stack_;
}

std::vector<bool> Panels::CoveredNow() {
  StackNow();
  std::vector<bool> covered;
  covered.reserve(p_.window.controls().size());
  for (const Control& c : p_.window.controls())
    covered.push_back(!stack_.empty() && Covered(c));
  return covered;
}

bool Panels::Covered(const Control& control) const {
  const WindowModel& w = p_.window;
  const auto& stack = stack_;
  // Panels themselves are never reported as covered, even under another panel.
  if (IsPanel(control)) return false;
  // Only the panels above the one the control sits on can hide it; on the window itself, every one.
  auto above = stack.begin();
  for (const Control* c = &control; c->parent != N::None;) {
    c = &w(c->parent);
    if (IsPanel(*c)) {
      const auto own = std::ranges::find(stack, c->name);
      if (own == stack.end()) return false;  // on a hidden panel: not shown at all
      // With A, B, C stacked and the control on B, only C is tested.
      above = own + 1;
      break;
    }
  }
  const ScreenRect place = PlaceInWindow(w, control);
  // Only the middle point counts, so a panel over just an edge leaves the control uncovered.
  const int x = place.left + place.width / 2;
  const int y = place.top + place.height / 2;
  return std::any_of(above, stack.end(),
                     [&](N panel) { return HoldsPoint(PlaceInWindow(w, w(panel)), x, y); });
}

std::optional<ControlRef> Panels::CloseButtonOfTop() {
  const auto& stack = StackNow();
  // back() must not be called on an empty vector.
  if (stack.empty()) return std::nullopt;
  return CloserOf(stack.back());
}

}  // namespace lumark
