#include "machine/OperationBracket.h"

#include "core/Program.h"

namespace lumark {

void OperationBracket::ONS() {}

void OperationBracket::OFF(uint8_t /*Wait*/) {}

}  // namespace lumark
