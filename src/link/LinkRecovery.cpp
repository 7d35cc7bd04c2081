/*
 * Both calls return at once and leave the program untouched.
 */
#include "link/LinkRecovery.h"

#include "core/Program.h"

namespace lumark {

void LinkRecovery::Reconnect() {}

void LinkRecovery::rrr_Click(int16_t /*Index*/) {}

}  // namespace lumark
