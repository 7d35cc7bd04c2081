/*
 * Shows a panel when the clicked button's Index is 1 and hides it for any other value; two of the
 * handlers also refresh the restore panel's file list either way.
 */
#include "core/Panels.h"

#include "core/WindowModel.h"
#include "job/RestorePanel.h"

namespace lumark {

namespace {
using N = ControlName;
}  // namespace

void Panels::Connect_Click(int16_t Index) {
  p_.window(N::ConMenu).visible = Index == 1;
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

}  // namespace lumark
