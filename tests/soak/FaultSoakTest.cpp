#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "soak/SoakJob.h"
#include "support/SoakTotals.h"

namespace lumark::soak {
namespace {

using testing::Combination;

// A whole number from the environment, or the default when it is unset or no number.
long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 0 ? value : fallback;
}

// The kinds of the table: the single faults, then the combinations.
std::size_t KindOf(Combination combination) {
  return kFaults.size() + static_cast<std::size_t>(combination);
}

testing::SoakTotals Totals() {
  std::vector<std::string> kinds;
  for (const Fault fault : kFaults)
    kinds.emplace_back(NameOf(fault));
  for (const Combination combination : testing::kCombinations)
    kinds.emplace_back(NameOf(combination));
  return testing::SoakTotals(std::move(kinds), static_cast<std::size_t>(Fault::PowerCycle), "machine time");
}

testing::JobFigures FiguresOf(const JobReport& job) {
  testing::JobFigures figures{.kinds = {},
                              .tally = job.tally,
                              .dots = job.dots,
                              .sessions = job.sessions,
                              .ms = job.virtualMs,
                              .broken = !job.broken.empty() || !job.misses.empty(),
                              .calledDone = job.calledDone};
  for (const Fault fault : job.injected)
    figures.kinds.push_back(static_cast<std::size_t>(fault));
  if (job.combination) figures.kinds.push_back(KindOf(*job.combination));
  return figures;
}

std::string Describe(const JobReport& job) {
  std::string faults;
  if (job.combination) faults = std::string(NameOf(*job.combination));
  for (const Fault fault : job.injected)
    faults += std::string(faults.empty() ? "" : ", ") + std::string(NameOf(fault));
  std::string resets;
  for (const int made : job.strikesAfterReset)
    resets += std::string(resets.empty() ? "; strikes in a reset machine's new count: " : ", ") +
              std::to_string(made);
  return "seed " + std::to_string(job.seed) + ", " + std::to_string(job.dots) +
         " dots, faults: " + (faults.empty() ? "none" : faults) + resets + "; twice " +
         std::to_string(job.tally.twice) + ", never " + std::to_string(job.tally.never) + ", stray " +
         std::to_string(job.tally.stray) + "; " + std::to_string(job.linksLost) + " links lost, " +
         std::to_string(job.kills) + " kills" +
         (job.operationStrikes > 0 ? "; " + std::to_string(job.operationStrikes) + " strikes of operations"
                                   : "");
}

int StrayAllowed(const JobReport& job) {
  return testing::StrayAllowed(job.strikesAfterReset);
}

// What the job broke of the soak's promise: the invariants on its way, and the dots of its
// workpiece. Whatever its faults, a job the program calls done has every dot struck. Dots are left
// unstruck or struck off their place only with the single faults where the design itself may lose
// them; a job that met a combination strikes a dot twice only as its breaks allow (testing::Breaks).
struct Failures {
  std::vector<std::string> broken;
  std::vector<std::string> losses;
};

Failures FailuresOf(const JobReport& job) {
  Failures failures{.broken = job.broken, .losses = job.misses};
  std::vector<std::string>& losses = failures.losses;
  if (job.calledDone && job.tally.never > 0) losses.push_back("called done with dots never struck");
  if (std::any_of(job.injected.begin(), job.injected.end(), MayLoseDots)) return failures;
  if (job.tally.never != 0) losses.push_back(std::to_string(job.tally.never) + " dots never struck");
  if (job.tally.stray > StrayAllowed(job))
    losses.push_back(std::to_string(job.tally.stray) + " strikes off the map's dots");
  if (!job.combination) return failures;
  // "Отмена" in the link search gives it up.
  const int searchesGivenUp = job.combination == Combination::CancelDuringSearch ? 1 : 0;
  const int allowed = testing::TwiceAllowed({.linksLost = job.linksLost,
                                             .searchesGivenUp = searchesGivenUp,
                                             .kills = job.kills,
                                             .strayAllowed = StrayAllowed(job)});
  if (job.tally.twice > allowed)
    losses.push_back(std::to_string(job.tally.twice) + " dots struck twice, " + std::to_string(allowed) +
                     " allowed");
  return failures;
}

// Fails the job's failures; those of a combination that waits for its fix are only reported
// (LUMARK_SOAK_KNOWN_FAULTS=1 fails them too).
void Judge(const JobReport& job) {
  Failures failures = FailuresOf(job);
  const std::string_view waitsFor = job.combination ? testing::WaitsFor(*job.combination) : "";
  if ((!failures.losses.empty() || !failures.broken.empty()) && !waitsFor.empty() &&
      !testing::KnownFaultsFail()) {
    std::cout << "known fault (" << waitsFor << "): " << Describe(job) << "\n";
    failures.losses.clear();
    failures.broken.clear();
  }
  if (failures.broken.empty() && failures.losses.empty()) return;
  SCOPED_TRACE(Describe(job) + "\n" + job.trace);
  for (const std::string& failure : failures.broken)
    ADD_FAILURE() << failure;
  for (const std::string& failure : failures.losses)
    ADD_FAILURE() << failure;
}

void PrintKnownFaults() {
  for (const Combination combination : testing::kCombinations)
    if (!testing::WaitsFor(combination).empty())
      std::cout << "\"" << NameOf(combination) << "\" " << testing::WaitsFor(combination) << "\n";
}

// Jobs of a few thousand dots, each with faults at random moments, half of them (the odd seeds)
// with a combination of a second event inside the handling of a first (LUMARK_SOAK_JOBS jobs,
// seeds from LUMARK_SOAK_SEED on, LUMARK_SOAK_THREADS at a time; LUMARK_SOAK_TRACE shows each break,
// each reset and each job that struck a dot twice or never). Every job ends completed after its
// resumes, within its time, with a whole autosave file at every break.
TEST(FaultSoak, JobsWithFaultsKeepEveryInvariant) {
  const long jobs = FromEnvironment("LUMARK_SOAK_JOBS", 100);
  const auto firstSeed = static_cast<uint32_t>(FromEnvironment("LUMARK_SOAK_SEED", 1));
  const long threads =
      std::max(1L, FromEnvironment("LUMARK_SOAK_THREADS", std::thread::hardware_concurrency()));

  std::vector<JobReport> reports(static_cast<std::size_t>(jobs));
  std::atomic<long> next{0};
  std::vector<std::thread> workers;
  for (long t = 0; t < std::min(threads, jobs); ++t) {
    workers.emplace_back([&] {
      for (long j = next++; j < jobs; j = next++)
        reports[static_cast<std::size_t>(j)] = RunJobOfTheMix(firstSeed + static_cast<uint32_t>(j));
    });
  }
  for (std::thread& worker : workers)
    worker.join();

  testing::SoakTotals totals = Totals();
  testing::BreakFigures breaks;
  int resets = 0, resetStrikes = 0, mostAfterReset = 0;
  for (const JobReport& job : reports) {
    breaks.Add({.tally = job.tally,
                .linksLost = job.linksLost,
                .kills = job.kills,
                .resets = static_cast<int>(job.strikesAfterReset.size())});
    resets += static_cast<int>(job.strikesAfterReset.size());
    for (const int made : job.strikesAfterReset) {
      resetStrikes += made;
      mostAfterReset = std::max(mostAfterReset, made);
    }
    totals.Add(FiguresOf(job));
    if (std::getenv("LUMARK_SOAK_TRACE") != nullptr &&
        (job.tally.never > 0 || job.tally.twice > 0 || !job.strikesAfterReset.empty()))
      std::cout << Describe(job) << "\n";
    Judge(job);
  }
  std::cout << totals.Table();
  std::cout << resets << " power cycles under a job: " << resetStrikes
            << " strikes made by the reset machine before the operator aligned it, "
            << (resets == 0 ? 0.0 : static_cast<double>(resetStrikes) / resets) << " on average, at most "
            << mostAfterReset << " after one reset\n";
  std::cout << breaks.Text();
  PrintKnownFaults();
}

// Jobs whose faults once ended them "Гравировка выполнена" with dots never struck, each kept as
// it was found: a strike queued when the machine asked to resynchronise inside the strike's own
// write-out was recorded as struck (948); a window closed while the machine's request to
// resynchronise was answered wrote the strikes it threw away into the file as done (1710); a machine
// switched off and on while it had nothing to do went on striking in its new count unnoticed
// (2946: in a pause; 2739: as a resumed job began); a window closed as the link failed began a
// search for the machine inside the close that nobody could give up (1581).
TEST(FaultSoak, JobsOnceCalledDoneWithDotsLeftStrikeEveryDot) {
  for (const uint32_t seed : {948u, 1710u, 2946u, 2739u, 1581u}) {
    const JobReport job = RunSoakJob(seed);
    SCOPED_TRACE(Describe(job));
    EXPECT_TRUE(job.broken.empty());
    EXPECT_TRUE(job.calledDone);
    EXPECT_EQ(job.tally.never, 0);
  }
}

}  // namespace
}  // namespace lumark::soak
