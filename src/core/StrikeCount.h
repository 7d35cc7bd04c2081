#pragma once

#include <cstdint>
#include <string>

namespace lumark {

// "4 012 345 ударов": a number of strikes, its digits grouped by threes, with the noun in the form
// the number takes.
std::string StrikesText(int64_t strikes);

}  // namespace lumark
