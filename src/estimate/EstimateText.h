#pragma once

#include <cstdint>
#include <string>

#include "core/StrikeCount.h"

namespace lumark {

// "Примерно 1 ч 12 мин": a predicted machine time as the window's hints show it, to the minute
// (to the second below one minute).
std::string AboutText(int64_t machineUs);

// "1 ч 12 мин 5 с": a machine time to the second.
std::string DurationText(int64_t machineUs);

}  // namespace lumark
