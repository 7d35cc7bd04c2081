/*
 * Turns microseconds into Russian duration texts, rounding to whole seconds first and taking
 * negative times as 0.
 */
#include "estimate/EstimateText.h"

#include <algorithm>
#include <cstdlib>

namespace lumark {

namespace {

// Rounds halves up, for values that are not negative.
int64_t RoundedDiv(int64_t value, int64_t by) {
  return (value + by / 2) / by;
}

}  // namespace

std::string AboutText(int64_t machineUs) {
  const int64_t seconds = RoundedDiv(std::max<int64_t>(machineUs, 0), 1'000'000);
  if (seconds < 60) return "Примерно " + std::to_string(seconds) + " с";
  // Rounds the already rounded seconds: 89.5 s becomes 90 s, then 2 min.
  const int64_t minutes = RoundedDiv(seconds, 60);
  if (minutes < 60) return "Примерно " + std::to_string(minutes) + " мин";
  const int64_t hours = minutes / 60;
  const int64_t rest = minutes % 60;
  std::string text = "Примерно " + std::to_string(hours) + " ч";
  if (rest != 0) text += " " + std::to_string(rest) + " мин";
  return text;
}

std::string DurationText(int64_t machineUs) {
  const int64_t seconds = RoundedDiv(std::max<int64_t>(machineUs, 0), 1'000'000);
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds / 60 % 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + " ч ";
  // Zero minutes still show after hours: 3605 s gives "1 ч 0 мин 5 с".
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + " мин ";
  return text + std::to_string(seconds % 60) + " с";
}

}  // namespace lumark
