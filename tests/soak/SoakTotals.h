#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "soak/SoakJob.h"

namespace lumark::soak {

// The soak's figures for one kind of fault, over the jobs that met it.
struct FaultFigures {
  int injected = 0;
  int jobs = 0;       // jobs that met it, alone or with others
  int jobsAlone = 0;  // jobs that met it and no other kind
  // Dots of those jobs struck twice, never struck, and strikes off the map's dots. The "alone"
  // figures belong to this kind for certain.
  int64_t twice = 0, never = 0, stray = 0;
  int64_t twiceAlone = 0, neverAlone = 0, strayAlone = 0;
};

class SoakTotals {
 public:
  void Add(const JobReport& job);
  // A table for a terminal and for the README.
  std::string Table() const;

 private:
  std::array<FaultFigures, kFaults.size()> byKind_{};
  int jobs_ = 0;
  int brokenJobs_ = 0;
  int64_t dots_ = 0;
  int64_t sessions_ = 0;
  int64_t virtualMs_ = 0;
  int64_t twice_ = 0, never_ = 0, stray_ = 0;
  // The same over the jobs without a power cycle, which outweighs every other fault.
  int jobsWithoutPowerCycle_ = 0;
  int64_t twiceWithout_ = 0, neverWithout_ = 0, strayWithout_ = 0;
};

}  // namespace lumark::soak
