/*
 * The click handler has an empty body and changes nothing.
 */
#include "diagnostics/LinkTest.h"

#include "core/Program.h"

namespace lumark {

void LinkTest::Chanel_Click() {}

}  // namespace lumark
