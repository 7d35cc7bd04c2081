/*
 * Sums the reports of soak jobs and lays the sums out as a Markdown table. Add folds one report
 * into the overall totals, into a second set kept for jobs without a power cycle, and into the row
 * of each fault kind the job met. Table only reads these sums, so it may be called between
 * reports. A fault's enum value is its index in byKind_, so the values must stay below
 * kFaults.size().
 */
#include "soak/SoakTotals.h"

#include <algorithm>
#include <cstdio>

namespace lumark::soak {

void SoakTotals::Add(const JobReport& job) {
  ++jobs_;
  if (!job.broken.empty()) ++brokenJobs_;
  dots_ += job.dots;
  sessions_ += job.sessions;
  virtualMs_ += job.virtualMs;
  twice_ += job.tally.twice;
  never_ += job.tally.never;
  stray_ += job.tally.stray;

  if (std::find(job.injected.begin(), job.injected.end(), Fault::PowerCycle) == job.injected.end()) {
    ++jobsWithoutPowerCycle_;
    twiceWithout_ += job.tally.twice;
    neverWithout_ += job.tally.never;
    strayWithout_ += job.tally.stray;
  }
  // One flag per kind, since a job may meet a kind repeatedly: injections A, A, B add 2 and 1 to
  // `injected`, but 1 to `jobs` in both rows.
  std::array<bool, kFaults.size()> met{};
  for (const Fault fault : job.injected) {
    const auto k = static_cast<std::size_t>(fault);
    ++byKind_[k].injected;
    met[k] = true;
  }
  const auto kinds = std::count(met.begin(), met.end(), true);
  for (std::size_t k = 0; k < met.size(); ++k) {
    if (!met[k]) continue;
    FaultFigures& f = byKind_[k];
    ++f.jobs;
    // The job's whole tally goes to each kind it met, so the rows can add up to more than the "all
    // jobs" line.
    f.twice += job.tally.twice;
    f.never += job.tally.never;
    f.stray += job.tally.stray;
    if (kinds == 1) {
      ++f.jobsAlone;
      f.twiceAlone += job.tally.twice;
      f.neverAlone += job.tally.never;
      f.strayAlone += job.tally.stray;
    }
  }
}

std::string SoakTotals::Table() const {
  std::string out;
  char line[256];
  // 3.6e6 is the milliseconds in an hour: 5,400,000 prints as 1.5 h.
  std::snprintf(line, sizeof line,
                "%d jobs, %lld dots, %lld presses of Старт/Продолжить, %.1f h of machine time, %d with an "
                "invariant broken\n",
                jobs_, static_cast<long long>(dots_), static_cast<long long>(sessions_),
                static_cast<double>(virtualMs_) / 3.6e6, brokenJobs_);
  out += line;
  out += "| fault | injected | jobs | twice | never | stray | alone: jobs | twice | never | stray |\n";
  out += "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const Fault fault : kFaults) {
    const FaultFigures& f = byKind_[static_cast<std::size_t>(fault)];
    std::snprintf(line, sizeof line, "| %s | %d | %d | %lld | %lld | %lld | %d | %lld | %lld | %lld |\n",
                  std::string(NameOf(fault)).c_str(), f.injected, f.jobs, static_cast<long long>(f.twice),
                  static_cast<long long>(f.never), static_cast<long long>(f.stray), f.jobsAlone,
                  static_cast<long long>(f.twiceAlone), static_cast<long long>(f.neverAlone),
                  static_cast<long long>(f.strayAlone));
    out += line;
  }
  // The blank cells keep this row at the header's ten columns.
  std::snprintf(line, sizeof line, "| all jobs | | %d | %lld | %lld | %lld | | | | |\n", jobs_,
                static_cast<long long>(twice_), static_cast<long long>(never_),
                static_cast<long long>(stray_));
  out += line;
  std::snprintf(line, sizeof line, "| jobs without a power cycle | | %d | %lld | %lld | %lld | | | | |\n",
                jobsWithoutPowerCycle_, static_cast<long long>(twiceWithout_),
                static_cast<long long>(neverWithout_), static_cast<long long>(strayWithout_));
  out += line;
  return out;
}

}  // namespace lumark::soak
