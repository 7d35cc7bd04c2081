#include "link/OutputBuffer.h"

#include "core/Program.h"

namespace lumark {

void OutputBuffer::SendByte(int16_t /*Data*/, int32_t /*TimeWait*/) {}

void OutputBuffer::SendWord(int32_t /*Data*/) {}

void OutputBuffer::USB_Time(int32_t /*U_Read*/, int32_t /*U_Write*/) {}

}  // namespace lumark
