#include "machine/StartPoint.h"

#include "core/Program.h"

namespace lumark {

void StartPoint::Pos_Click(int16_t /*Index*/) {}

void StartPoint::PhLog_Click() {}

void StartPoint::Lp_MouseDown(int16_t /*Button*/, int16_t /*Shift*/, float /*X*/, float /*Y*/) {}

}  // namespace lumark
