#include "machine/Carriage.h"

#include "core/Program.h"

namespace lumark {

void Carriage::MovPush(int32_t /*Xp*/, int32_t /*Yp*/, int32_t /*COLOR*/, uint8_t /*RET*/) {}

void Carriage::SetPoint(int32_t /*Xp*/, int32_t /*Yp*/) {}

void Carriage::DrawCur(int32_t /*X*/, int32_t /*Y*/) {}

}  // namespace lumark
