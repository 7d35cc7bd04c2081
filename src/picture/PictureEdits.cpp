#include "picture/PictureEdits.h"

#include "core/Program.h"

namespace lumark {

void PictureEdits::Rotate_Click(int16_t /*Index*/) {}

void PictureEdits::invers_Click() {}

void PictureEdits::CropComm_Click() {}

void PictureEdits::center_Click(int16_t /*Index*/) {}

void PictureEdits::Crop_Click(int16_t Index) {
  Control& panel = p_.window(ControlName::CrpoPan);
  panel.left = 0;
  panel.top = 0;
  panel.visible = Index == 1;
}

}  // namespace lumark
