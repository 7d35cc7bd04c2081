#include "machine/CommandSet.h"

#include "core/Program.h"

namespace lumark {

void CommandSet::Stan_Mov_X(int32_t /*Value*/) {}

void CommandSet::Stan_Mov_Y(int32_t /*Value*/) {}

void CommandSet::Stan_Mov_XY(int32_t /*ValueX*/, int32_t /*ValueY*/) {}

void CommandSet::Stan_Set_X(int32_t /*Value*/) {}

void CommandSet::Stan_Set_Y(int32_t /*Value*/) {}

void CommandSet::Stan_Ref_Sm() {}

void CommandSet::Stan_Ref_Conf() {}

void CommandSet::Stan_Ydar(int32_t /*Time_mks*/, uint8_t /*RET*/) {}

void CommandSet::Stan_Power_Off() {}

void CommandSet::RefData(uint8_t /*Act*/) {}

}  // namespace lumark
