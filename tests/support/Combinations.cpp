/*
 * Turns a seed into the double fault a soak job is to meet, and sets how much damage that job may
 * show. CombinationOf picks the case, DrawCombinedPlan settles its timing and dot order, and the
 * predicates sort the cases for the caller. After the job, StrayAllowed and TwiceAllowed turn
 * counts of what went wrong into upper limits. No state is kept between calls, so a seed can be
 * replayed.
 */
#include "support/Combinations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

namespace lumark::testing {

// The tables take a combination's value for its row.
static_assert([] {
  // A reordered or doubled entry in kCombinations stops the build here, before a table indexed by
  // the enum's value could give another case's row.
  for (std::size_t i = 0; i < kCombinations.size(); ++i)
    if (static_cast<std::size_t>(kCombinations[i]) != i) return false;
  return true;
}());

std::string_view NameOf(Combination combination) {
  switch (combination) {
    case Combination::KillInSearch:
      return "unplug, kill in the link search, plug, restart, resume";
    case Combination::CloseInSearch:
      return "unplug, window closed in the link search, plug, restart, resume";
    case Combination::KillInResync:
      return "bad data, kill in the resynchronisation, restart, resume";
    case Combination::CloseInResync:
      return "bad data, window closed in the resynchronisation, restart, resume";
    case Combination::KillInPause:
      return "pause, kill in the pause, restart, resume";
    case Combination::CloseInPause:
      return "pause, window closed in the pause, restart, resume";
    case Combination::KillInResetStop:
      return "power cycle, kill as the job stops, restart, resume";
    case Combination::CloseInResetStop:
      return "power cycle, window closed as the job stops, restart, resume";
    case Combination::PauseInSearch:
      return "unplug, pause in the link search, plug: the job holds";
    case Combination::CancelDuringSearch:
      return "unplug, cancel in the link search, plug, resume";
    case Combination::FaultInWalk:
      return "fault in a walk, then the job";
    case Combination::FaultInStartMove:
      return "fault in the start-point move, then the job";
    case Combination::FaultInMachineTest:
      return "fault in a machine test, then the job";
    case Combination::FaultInResumedJob:
      return "break, resume, fault in the resumed job";
    case Combination::StartAgainAfterCancel:
      return "cancel, Старт at once (answered Нет)";
    case Combination::ResetInLinkTest:
      return "power cycle in the link test, then the job";
    case Combination::ResetInStageStep:
      return "power cycle in a motor stage step, then the job";
    case Combination::ResetInGenerator:
      return "power cycle in the strike generator, then the job";
    case Combination::ResetInPanelStrike:
      return "cancel, power cycle in the restore panel's Удар, resume";
    case Combination::ApplyThenUnplug:
      return "strike time applied in the job, unplug, plug";
    case Combination::TermInSearch:
      return "unplug, SIGTERM in the link search, plug, restart, resume";
    case Combination::TermInResync:
      return "bad data, SIGTERM in the resynchronisation, restart, resume";
    case Combination::TermInPause:
      return "pause, SIGTERM in the pause, restart, resume";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new enumerator has no name.
  return "?";
}

// KillInResetStop and CloseInResetStop cycle the power too, but under a running job, so they give
// false.
bool ResetsInAnOperation(Combination combination) {
  return combination == Combination::ResetInLinkTest || combination == Combination::ResetInStageStep ||
         combination == Combination::ResetInGenerator || combination == Combination::ResetInPanelStrike;
}

bool EndsWithASignal(Combination combination) {
  return combination == Combination::TermInSearch || combination == Combination::TermInResync ||
         combination == Combination::TermInPause;
}

// Every combination the soak draws is mended. One that waits for its fix is named here with what it
// waits for, so that its lost dots are told rather than failed until then.
std::string_view WaitsFor(Combination /*combination*/) {
  return {};
}

bool KnownFaultsFail() {
  const char* value = std::getenv("LUMARK_SOAK_KNOWN_FAULTS");
  // Only the exact text "1" switches this on. The null test must come first, since strcmp may not
  // be given the null of an unset variable.
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::optional<Combination> CombinationOf(uint32_t seed) {
  if (seed % 2 == 0) return std::nullopt;
  // Halving drops the odd bit, so consecutive odd seeds take neighbouring entries. With 23
  // entries, seed 45 gives index 22, the last, and seed 47 wraps to index 0.
  return kCombinations[(seed / 2) % kCombinations.size()];
}

CombinedPlan DrawCombinedPlan(uint32_t seed, Combination combination) {
  std::mt19937 draw(seed);
  // Another mt19937 of the same seed starts with the same numbers; skipping 1000 keeps the plan
  // from mirroring them.
  draw.discard(1000);
  const auto uniform = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(draw); };
  // Braced initialisers are evaluated in order, so moving, adding or removing a draw changes the
  // plans of existing seeds. The share falls between 0.05 and 0.60.
  return {.combination = combination,
          .plotter = uniform(0, 1) == 1,
          .atShare = uniform(5, 60) / 100.0,
          .secondAfterMs = uniform(300, 3000),
          .withSingle = uniform(0, 1) == 1};
}

int StrayAllowed(std::span<const int> strikesAfterEachReset) {
  int allowed = 0;
  // The cap applies to each reset, not to the sum: with 52 strikes in flight, counts of 10 and 80
  // allow 10 + 52 = 62.
  for (const int made : strikesAfterEachReset)
    allowed += std::min(made, kStrikesInFlight);
  return allowed;
}

int TwiceAllowed(const Breaks& breaks) {
  // A lost link costs one dot, the other breaks a whole buffer each. Two lost links, one kill and
  // 10 allowed strays give 2 + 52 + 10 = 64.
  return breaks.linksLost + kStrikesInFlight * (breaks.searchesGivenUp + breaks.closes + breaks.kills) +
         breaks.strayAllowed;
}

}  // namespace lumark::testing
