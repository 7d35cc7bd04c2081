#include "job/EngravingRun.h"

#include "core/Program.h"

namespace lumark {

void EngravingRun::Engrave_Click(int16_t /*Index*/) {}

void EngravingRun::Can_Click() {}

void EngravingRun::Pause_Click(int16_t /*Index*/) {}

}  // namespace lumark
