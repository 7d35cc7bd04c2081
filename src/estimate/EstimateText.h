#pragma once

#include <cstdint>
#include <string>

namespace lumark {

// "Примерно 1 ч 12 мин": a predicted machine time as the window's hints show it, to the minute
// (to the second below one minute).
std::string AboutText(int64_t machineUs);

// "4 012 345 ударов": a number of strikes, its digits grouped by threes, with the noun in the form
// the number takes.
std::string StrikesText(int64_t strikes);

// "1 ч 12 мин 5 с": a machine time to the second.
std::string DurationText(int64_t machineUs);

}  // namespace lumark
