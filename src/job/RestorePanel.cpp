#include "job/RestorePanel.h"

#include "core/Program.h"

namespace lumark {

void RestorePanel::File2_Click() {}

void RestorePanel::DeleteMem_Click() {}

void RestorePanel::Mov_Click(int16_t /*Index*/) {}

void RestorePanel::RefreshFileList() {}

}  // namespace lumark
