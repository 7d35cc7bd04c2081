#include "job/Autosave.h"

#include "core/Program.h"

namespace lumark {

void Autosave::Save_Mem(uint8_t /*All*/) {}

void Autosave::ResetMemG() {
  State& s = p_.state;
  const std::size_t entries = static_cast<std::size_t>(s.W) * static_cast<std::size_t>(s.H) + 1;
  for (std::size_t i = 0; i < entries && i < s.Pending.size(); ++i)
    s.Pending[i] = 3;
}

bool Autosave::OpenJobFile() {
  return false;
}

void Autosave::CloseJobFile() {}

}  // namespace lumark
