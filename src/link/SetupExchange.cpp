#include "link/SetupExchange.h"

#include "core/Program.h"

namespace lumark {

uint8_t SetupExchange::Stan_Get_Setup(int32_t /*TimeOut*/) {
  return 0;
}

void SetupExchange::Stan_Setup() {}

}  // namespace lumark
