#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/EngravingHarness.h"

namespace lumark::testing {

// One job of a soak as its totals take it.
struct JobFigures {
  std::vector<std::size_t> kinds;  // the faults it met, as indices into the soak's kinds, in order
  Tally tally;                     // the workpiece against the map
  int dots = 0;                    // dots of the map to strike
  int sessions = 0;                // presses of "Старт" and "Продолжить"
  int64_t ms = 0;                  // how long it took
  bool broken = false;             // an invariant did not hold
  bool calledDone = false;         // "Гравировка выполнена", its autosave file deleted
};

// A soak's figures for one kind of fault, over the jobs that met it.
struct FaultFigures {
  int injected = 0;
  int jobs = 0;       // jobs that met it, alone or with others
  int jobsAlone = 0;  // jobs that met it and no other kind
  int64_t once = 0;   // dots of those jobs struck exactly once
  // Dots of those jobs struck twice or more, never struck, and strikes off the map's dots. The "alone"
  // figures belong to this kind for certain.
  int64_t twice = 0, never = 0, stray = 0;
  int64_t twiceAlone = 0, neverAlone = 0, strayAlone = 0;
  int doneWhileLeft = 0;  // jobs called done with a dot never struck
  int broken = 0;         // jobs with an invariant broken (a pause that did not hold, an end not reached)
};

class SoakTotals {
 public:
  // `kinds` names each kind of fault; `outweighing` is the kind that outweighs every other, whose
  // jobs the last row leaves out; `timeOf` says what the time counts ("machine time", "real time").
  SoakTotals(std::vector<std::string> kinds, std::size_t outweighing, std::string timeOf);

  void Add(const JobFigures& job);
  // A table for a terminal and for the README.
  std::string Table() const;

 private:
  std::vector<std::string> kinds_;
  std::size_t outweighing_;
  std::string timeOf_;
  std::vector<FaultFigures> byKind_;
  int jobs_ = 0;
  int brokenJobs_ = 0;
  int doneWhileLeft_ = 0;
  int64_t dots_ = 0;
  int64_t sessions_ = 0;
  int64_t ms_ = 0;
  int64_t once_ = 0, twice_ = 0, never_ = 0, stray_ = 0;
  // The same over the jobs without the outweighing kind.
  int jobsWithout_ = 0;
  int64_t twiceWithout_ = 0, neverWithout_ = 0, strayWithout_ = 0;
};

// One job's breaks, as the figures of what they cost take them.
struct JobBreaks {
  Tally tally;
  int linksLost = 0;
  int kills = 0;
  int resets = 0;  // power cycles of the machine under the job
};

// What the dots struck twice cost a kill, and the strikes off the map a reset, against what
// testing::Breaks allows: over the jobs with a kill and no reset, every dot struck twice but one a
// lost link, shared out over their kills; over the jobs with a reset, their strikes off the map
// shared out over their resets.
class BreakFigures {
 public:
  void Add(const JobBreaks& job);
  std::string Text() const;

 private:
  int killJobs_ = 0;
  int kills_ = 0;
  int64_t twiceOfKills_ = 0;
  double mostTwiceAKill_ = 0;
  int resetJobs_ = 0;
  int resets_ = 0;
  int64_t strayOfResets_ = 0;
  double mostStrayAReset_ = 0;
};

}  // namespace lumark::testing
