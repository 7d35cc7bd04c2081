// How the window's events become the calls of their handlers.

#include "program/Program.h"

namespace lumark {

namespace {

using N = ControlName;

// An operator can reach a control only while it and every panel it sits on are shown and enabled.
bool Reachable(const WindowModel& w, ControlName name, int index) {
  // Asked first, so that a control the model does not have is refused before it is looked up.
  if (!w.Has(name, index)) return false;
  const Control* c = &w(name, index);
  while (true) {
    if (!c->enabled || !c->visible) return false;
    if (c->parent == N::None) return true;
    // Climbs to the panel, which is looked up by name alone. The walk ends at a control without a
    // parent, so one hidden or disabled panel anywhere on the way makes the control unreachable.
    c = &w(c->parent);
  }
}

}  // namespace

// Handlers run only for a reachable control, whether the click comes from the mouse or from Key.
// The check stands before the restacking guard, so a refused click leaves the panels' order alone.
void Program::Click(ControlName name, int index) {
  if (!Reachable(window, name, index)) return;
  const auto i = static_cast<int16_t>(index);
  // A panel the click shows lies over those shown before it.
  struct Restack {
    Panels& panels;
    // Runs when Click is left, after the handler has returned. While a handler is still busy with
    // a long operation, TimerTick does the stacking instead.
    ~Restack() { panels.StackNow(); }
  } restack{panels};
  switch (name) {
    case N::PasteBuffer:
      sources.PasteBuffer_Click();
      break;
    case N::OpenFile:
      sources.OpenFile_Click();
      break;
    case N::Crop:
      edits.Crop_Click(i);
      break;
    case N::invers:
      edits.invers_Click();
      break;
    case N::Rotate:
      edits.Rotate_Click(i);
      break;
    case N::center:
      edits.center_Click(i);
      break;
    case N::CropComm:
      edits.CropComm_Click();
      break;
    case N::PhLog:
      startPoint.PhLog_Click();
      break;
    case N::Pos:
      startPoint.Pos_Click(i);
      break;
    case N::Connect:
      panels.Connect_Click(i);
      break;
    case N::VisSovm:
      panels.VisSovm_Click(i);
      break;
    case N::DSvis:
      panels.DSvis_Click(i);
      break;
    case N::VtestEn:
      panels.VtestEn_Click(i);
      break;
    case N::Command6:
      walks.Command6_Click(i);
      break;
    case N::Engrave:
      run.Engrave_Click(i);
      break;
    case N::Pause:
      run.Pause_Click(i);
      break;
    case N::Can:
      run.Can_Click();
      break;
    case N::RefList:
      machines.RefList_Click();
      break;
    case N::SellB:
      machines.SellB_Click();
      break;
    case N::SelUdar:
      response.SelUdar_Click(i);
      break;
    case N::DP:
      settings.DP_Click();
      break;
    case N::Appy:
      settings.Appy_Click();
      break;
    case N::File2:
      restore.File2_Click();
      break;
    case N::DeleteMem:
      restore.DeleteMem_Click();
      break;
    case N::Mov:
      restore.Mov_Click(i);
      break;
    case N::GenTest:
      machineChecks.GenTest_Click();
      break;
    case N::TestMotors:
      machineChecks.TestMotors_Click(i);
      break;
    case N::TestTrans:
      machineChecks.TestTrans_Click(i);
      break;
    case N::Ydar:
      machineChecks.Ydar_Click();
      break;
    case N::generator:
      machineChecks.generator_Click();
      break;
    case N::Chanel:
      linkSpeedCheck.Chanel_Click();
      break;
    case N::rrr:
      recovery.rrr_Click(i);
      break;
    default:
      break;  // the option pair and the other controls have no click handler
  }
}

void Program::DblClick(ControlName name, int index) {
  if (!Reachable(window, name, index)) return;
  if (name == N::StanList) machines.StanList_DblClick();
}

// Unlike Click, this does not ask whether the control is reachable.
void Program::Change(ControlName name, int index) {
  switch (name) {
    case N::WYZ:
      settings.WYZ_Change();
      break;
    case N::WWZ:
      settings.WWZ_Change();
      break;
    case N::WWD:
      settings.WWD_Change(static_cast<int16_t>(index));
      break;
    case N::VS:
      // A change that arrives here counts as the operator's and starts the respite in
      // FollowCarriage. The sketch moves its own bars by calling VS_Change and HS_Change directly,
      // so following the carriage does not hold itself back.
      sketch.OperatorScrolled(platform.Tick());
      sketch.VS_Change();
      break;
    case N::HS:
      sketch.OperatorScrolled(platform.Tick());
      sketch.HS_Change();
      break;
    default:
      break;
  }
}

void Program::Scroll(ControlName name, int /*index*/) {
  // Other controls are turned away before the time is stored, or their events would stop the view
  // from following the carriage.
  if (name != N::VS && name != N::HS) return;
  // Each step of a drag stores the time anew, so the respite counts from the last movement and not
  // from the start of the drag.
  sketch.OperatorScrolled(platform.Tick());
  if (name == N::VS) sketch.VS_Scroll();
  if (name == N::HS) sketch.HS_Scroll();
}

void Program::KeyDown(ControlName name, int index, int16_t keyCode, int16_t shift) {
  switch (name) {
    case N::WYZ:
      settings.WYZ_KeyDown(keyCode, shift);
      break;
    case N::WWZ:
      settings.WWZ_KeyDown(keyCode, shift);
      break;
    case N::WWD:
      // WWD is a control array, so its handler also needs the index of the element that has the
      // key.
      settings.WWD_KeyDown(static_cast<int16_t>(index), keyCode, shift);
      break;
    default:
      break;
  }
}

void Program::MouseDown(ControlName name, int16_t button, int16_t shift, float x, float y) {
  // Only a press on the sketch itself has a handler; one on the frame around it is ignored.
  if (name == N::Lp) startPoint.Lp_MouseDown(button, shift, x, y);
}

void Program::Drop(ControlName name, const std::vector<std::string>& files) {
  // The sketch and its frame take a drop alike: what it does during an operation is the sources' to
  // ask, the frame's greyed look while one runs is the view's.
  if (name == N::Lp) sources.Lp_OLEDragDrop(files);
  if (name == N::Pic) sources.Pic_OLEDragDrop(files);
}

void Program::Resized(int innerWidth, int innerHeight) {
  // Both sizes are stored before the layout runs, because Form_Resize reads them from the form and
  // takes no arguments.
  window.form.innerWidth = innerWidth;
  window.form.innerHeight = innerHeight;
  sketch.Form_Resize();
}

void Program::Moved(int left, int top) {
  placing.Moved(left, top);
}

void Program::FrameMeasured(const FrameMargins& frame) {
  placing.FrameMeasured(frame);
}

void Program::Key(WindowKey key) {
  switch (key) {
    case WindowKey::Escape:
      // The message window comes first, so one press closes it and leaves the panels as they are;
      // the next press reaches the top panel. With neither open, Escape does nothing.
      if (window.message.visible) {
        message.Button_Click();
      } else if (const auto close = panels.CloseButtonOfTop()) {
        // Closing goes through the panel's own button, so the key does what the click does,
        // including the reachability check and the restacking.
        Click(close->name, close->index);
      }
      break;
    case WindowKey::Open:
      // A shortcut is a click on its button and is refused while that button is hidden or
      // disabled.
      Click(N::OpenFile);
      break;
    case WindowKey::Paste:
      Click(N::PasteBuffer);
      break;
  }
}

// The main tick comes first, so that the stacking and the view take in what it has just changed.
// The sketch is scrolled only while a job runs; at other times it stays where it was put.
void Program::TimerTick() {
  tick.Timer_Timer();
  panels.StackNow();  // a panel that a long operation showed by itself lies on top
  if (run.Running()) sketch.FollowCarriage(platform.Tick());
}

}  // namespace lumark
