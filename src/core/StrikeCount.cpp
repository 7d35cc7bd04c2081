/*
 * Joins a count grouped by threes with the Russian noun form it needs.
 */
#include "core/StrikeCount.h"

#include <cstdlib>

namespace lumark {

namespace {

std::string Grouped(int64_t n) {
  std::string digits = std::to_string(std::llabs(n));
  // Goes from the right, so each insertion leaves the positions still to come valid: 4012345 gets
  // spaces at 4, then at 1.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), " ");
  return n < 0 ? "-" + digits : digits;
}

// 1 удар, 2 удара, 5 ударов, 11 ударов, 21 удар.
const char* StrikeNoun(int64_t n) {
  const int64_t lastTwo = std::llabs(n) % 100;
  const int64_t last = lastTwo % 10;
  // Tested before the last digit, or 11 would take the form of 1.
  if (lastTwo >= 11 && lastTwo <= 14) return "ударов";
  if (last == 1) return "удар";
  if (last >= 2 && last <= 4) return "удара";
  return "ударов";
}

}  // namespace

std::string StrikesText(int64_t strikes) {
  return Grouped(strikes) + " " + StrikeNoun(strikes);
}

}  // namespace lumark
