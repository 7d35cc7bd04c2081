/*
 * Sums the results of soak jobs and prints them: SoakTotals as a Markdown table with a row per
 * fault kind, BreakFigures as two sentences on kills and resets. Add folds a job into running
 * sums, and averages are worked out only when the text is made. A job with several kinds counts in
 * the row of each, so the rows need not add up to the row of all jobs.
 */
#include "support/SoakTotals.h"

#include <algorithm>
#include <cstdio>

#include "support/Combinations.h"

namespace lumark::testing {

// `byKind_` is sized from the member because the parameter has been moved from, which needs
// `kinds_` to be declared before `byKind_`.
SoakTotals::SoakTotals(std::vector<std::string> kinds, std::size_t outweighing, std::string timeOf)
    : kinds_(std::move(kinds)),
      outweighing_(outweighing),
      timeOf_(std::move(timeOf)),
      byKind_(kinds_.size()) {}

void SoakTotals::Add(const JobFigures& job) {
  const bool doneWhileLeft = job.calledDone && job.tally.never > 0;
  ++jobs_;
  if (job.broken) ++brokenJobs_;
  if (doneWhileLeft) ++doneWhileLeft_;
  dots_ += job.dots;
  // Found by subtraction: 100 dots with 3 struck twice and 2 never leave 95. Stray strikes belong
  // to no dot and stay out of it.
  const int64_t once = job.dots - job.tally.twice - job.tally.never;
  once_ += once;
  sessions_ += job.sessions;
  ms_ += job.ms;
  twice_ += job.tally.twice;
  never_ += job.tally.never;
  stray_ += job.tally.stray;

  // These sums leave out each job that met the outweighing kind, even if it met others too.
  if (std::find(job.kinds.begin(), job.kinds.end(), outweighing_) == job.kinds.end()) {
    ++jobsWithout_;
    twiceWithout_ += job.tally.twice;
    neverWithout_ += job.tally.never;
    strayWithout_ += job.tally.stray;
  }
  // Separates jobs from injections. For kinds {2, 2, 5}, kind 2 gets two injections but one job,
  // and the job's dots are added once to each of the two rows.
  std::vector<bool> met(kinds_.size(), false);
  for (const std::size_t k : job.kinds) {
    if (k >= kinds_.size()) continue;
    ++byKind_[k].injected;
    met[k] = true;
  }
  const auto kinds = std::count(met.begin(), met.end(), true);
  for (std::size_t k = 0; k < met.size(); ++k) {
    if (!met[k]) continue;
    FaultFigures& f = byKind_[k];
    ++f.jobs;
    f.once += once;
    f.twice += job.tally.twice;
    f.never += job.tally.never;
    f.stray += job.tally.stray;
    if (doneWhileLeft) ++f.doneWhileLeft;
    if (job.broken) ++f.broken;
    // Counts distinct kinds, so a job with the same fault injected three times still counts as
    // alone.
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
  // Holds one line at a time. snprintf cuts at 319 bytes, newline included, so kind names must be
  // short enough for their row to fit.
  char line[320];
  std::snprintf(line, sizeof line,
                "%d jobs, %lld dots, %lld presses of Старт/Продолжить, %.1f h of %s, %d with an invariant "
                "broken, %d called done with a dot left\n",
                jobs_, static_cast<long long>(dots_), static_cast<long long>(sessions_),
                static_cast<double>(ms_) / 3.6e6, timeOf_.c_str(), brokenJobs_, doneWhileLeft_);
  out += line;
  out +=
      "| fault or combination | injected | jobs | once | twice | never | stray | done, left | broken | "
      "alone: jobs | twice | "
      "never | stray |\n";
  out += "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    const FaultFigures& f = byKind_[k];
    std::snprintf(line, sizeof line,
                  "| %s | %d | %d | %lld | %lld | %lld | %lld | %d | %d | %d | %lld | %lld | %lld |\n",
                  kinds_[k].c_str(), f.injected, f.jobs, static_cast<long long>(f.once),
                  static_cast<long long>(f.twice), static_cast<long long>(f.never),
                  static_cast<long long>(f.stray), f.doneWhileLeft, f.broken, f.jobsAlone,
                  static_cast<long long>(f.twiceAlone), static_cast<long long>(f.neverAlone),
                  static_cast<long long>(f.strayAlone));
    out += line;
  }
  // The blank cells keep the row at the header's 13 columns; a new column needs a cell here and in
  // the row below as well.
  std::snprintf(line, sizeof line, "| all jobs | | %d | %lld | %lld | %lld | %lld | %d | %d | | | | |\n",
                jobs_, static_cast<long long>(once_), static_cast<long long>(twice_),
                static_cast<long long>(never_), static_cast<long long>(stray_), doneWhileLeft_, brokenJobs_);
  out += line;
  // `at` throws when the outweighing index names no kind, so a table needs a valid index even if
  // no job was added.
  std::snprintf(line, sizeof line, "| jobs without a %s | | %d | | %lld | %lld | %lld | | | | | | |\n",
                kinds_.at(outweighing_).c_str(), jobsWithout_, static_cast<long long>(twiceWithout_),
                static_cast<long long>(neverWithout_), static_cast<long long>(strayWithout_));
  out += line;
  return out;
}

void BreakFigures::Add(const JobBreaks& job) {
  // A job with both kills and resets counts only under resets, so its double strikes are not
  // charged to the kills.
  if (job.kills > 0 && job.resets == 0) {
    // Each lost link accounts for one dot struck twice: 7 such dots and 2 lost links leave 5 for
    // the kills, and 1 dot with 2 lost links gives 0, not -1.
    const int twice = std::max(0, job.tally.twice - job.linksLost);
    ++killJobs_;
    kills_ += job.kills;
    twiceOfKills_ += twice;
    mostTwiceAKill_ = std::max(mostTwiceAKill_, static_cast<double>(twice) / job.kills);
  }
  if (job.resets > 0) {
    ++resetJobs_;
    resets_ += job.resets;
    strayOfResets_ += job.tally.stray;
    mostStrayAReset_ = std::max(mostStrayAReset_, static_cast<double>(job.tally.stray) / job.resets);
  }
}

std::string BreakFigures::Text() const {
  char line[400];
  // The averages are per kill or reset, not per job: 4 dots in a job with one kill and none in a
  // job with three give 1.0 on average and 4.0 at most. The allowed figure is only printed here,
  // not compared.
  std::snprintf(line, sizeof line,
                "%d jobs with a kill and no reset, %d kills: %lld dots struck twice beyond one a lost link, "
                "%.1f a kill on average, at most %.1f a kill in one job (allowed %d)\n"
                "%d jobs with a reset, %d resets: %lld strikes off the map, %.1f a reset on average, at "
                "most %.1f a reset in one job\n",
                killJobs_, kills_, static_cast<long long>(twiceOfKills_),
                kills_ == 0 ? 0.0 : static_cast<double>(twiceOfKills_) / kills_, mostTwiceAKill_,
                kStrikesInFlight, resetJobs_, resets_, static_cast<long long>(strayOfResets_),
                resets_ == 0 ? 0.0 : static_cast<double>(strayOfResets_) / resets_, mostStrayAReset_);
  return line;
}

}  // namespace lumark::testing
