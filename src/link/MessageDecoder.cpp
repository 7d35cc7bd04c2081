#include "link/MessageDecoder.h"

#include "core/Program.h"

namespace lumark {

void MessageDecoder::IncomByte() {}

}  // namespace lumark
