#include "machine/Walks.h"

#include "core/Program.h"

namespace lumark {

void Walks::Command6_Click(int16_t /*Index*/) {}

}  // namespace lumark
