#include "job/Autosave.h"

#include "core/Program.h"

namespace lumark {

void Autosave::Save_Mem(uint8_t /*All*/) {}

void Autosave::ResetMemG() {}

bool Autosave::OpenJobFile() {
  return false;
}

void Autosave::CloseJobFile() {}

}  // namespace lumark
