#include "machine/ResponseTest.h"

#include "core/Program.h"

namespace lumark {

void ResponseTest::SelUdar_Click(int16_t /*Index*/) {}

}  // namespace lumark
