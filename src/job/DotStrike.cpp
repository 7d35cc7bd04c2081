#include "job/DotStrike.h"

#include "core/Program.h"

namespace lumark {

void DotStrike::AddPset(int32_t /*Xp*/, int32_t /*Yp*/, uint8_t /*Z*/) {}

}  // namespace lumark
