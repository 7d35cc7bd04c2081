#include "core/Lifecycle.h"

#include "core/Caption.h"
#include "core/MessageWindow.h"
#include "core/Platform.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "core/WindowPlacing.h"
#include "picture/Sketch.h"
#include "selection/MachineList.h"
#include "settings/Settings.h"

namespace lumark {

namespace {
using N = ControlName;
}  // namespace

void Lifecycle::Form_Load() {
  State& s = p_.state;
  WindowModel& w = p_.window;

  s.MetrPIStan = 4920;
  w.form.caption = ProgramCaption();
  for (const ControlRow& row : ControlTable())
    w(row.name, row.index).hint = row.hint;

  s.W = 1;
  s.H = 1;
  s.Pending.assign(2, 0);
  s.Tones.assign(2, 0);
  s.WorkMap.assign(2, 0);

  Control& pic = w(N::Pic);
  pic.left = 184;
  pic.top = 0;
  w(N::VS).top = 0;
  w(N::HS).left = pic.left;
  Control& lp = w(N::Lp);
  lp.left = 6;
  lp.top = 6;
  lp.width = 1;
  lp.height = 1;
  w.sketch.Reset(1, 1, 0);

  s.UiEnabled = kTrue;
  s.LinkCode = link_code::kNoMachine;
  s.Qualy = 1;
  s.MapChanged();
  s.JobStartX = -1;

  w.form.width = 392;
  // On a screen it can measure, the window takes the place it had, or at the first start the whole
  // free area: as much of the sketch as the screen can show.
  p_.placing.Load();
  for (N panel : {N::ConMenu, N::VisDset, N::Sovmest, N::VisTest})
    w(panel).left = 0;
  w.form.visible = true;

  p_.settings.Conf_load();
  p_.sketch.Form_Resize();
  p_.machines.RefList_Click();
}

void Lifecycle::Form_QueryUnload(int16_t /*Cancel*/, int16_t /*UnloadMode*/) {
  // Whatever runs is abandoned on the stack: how the machine is let go during it is the operator
  // actions' table's to say, which USB_Close asks.
  p_.window.form.visible = false;
  p_.message.Hide();
  p_.machines.USB_Close();
  p_.settings.Conf_save();
  p_.placing.Save();
  p_.platform.EndProgram();
}

}  // namespace lumark
