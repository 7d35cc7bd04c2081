#include "job/Progress.h"

#include "core/Program.h"

namespace lumark {

void Progress::Schet(int32_t /*TaktMaxSet*/) {}

}  // namespace lumark
