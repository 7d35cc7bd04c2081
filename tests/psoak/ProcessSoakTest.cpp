#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "psoak/ProcessSoakJob.h"
#include "support/SimProcess.h"
#include "support/SoakTotals.h"

namespace lumark::psoak {
namespace {

using testing::Combination;

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 0 ? value : fallback;
}

int Count(const JobReport& job, Fault fault) {
  return static_cast<int>(std::count(job.injected.begin(), job.injected.end(), fault));
}

std::string Describe(const JobReport& job) {
  std::string faults;
  if (job.combination) faults = std::string(NameOf(*job.combination));
  for (const Fault fault : job.injected)
    faults += std::string(faults.empty() ? "" : ", ") + std::string(NameOf(fault));
  return "seed " + std::to_string(job.seed) + ", " + std::to_string(job.dots) +
         " dots, faults: " + (faults.empty() ? "none" : faults) + "; twice " +
         std::to_string(job.tally.twice) + ", never " + std::to_string(job.tally.never) + ", stray " +
         std::to_string(job.tally.stray) + "; " + std::to_string(job.linksLost) + " links lost, " +
         std::to_string(job.kills) + " kills, " + std::to_string(job.closes) + " closes" +
         (job.operationStrikes > 0 ? "; " + std::to_string(job.operationStrikes) + " strikes of operations"
                                   : "");
}

int StrayAllowed(const JobReport& job) {
  return testing::StrayAllowed(job.strikesAfterReset);
}

// The link searches the operator gave up: "Выбрать" or "Отмена" in them.
int SearchesGivenUp(const JobReport& job) {
  return Count(job, Fault::CancelInSearch) + (job.combination == Combination::CancelDuringSearch ? 1 : 0);
}

// What a job may strike twice by what broke it (testing::Breaks).
int TwiceAllowed(const JobReport& job) {
  return testing::TwiceAllowed({.linksLost = job.linksLost,
                                .searchesGivenUp = SearchesGivenUp(job),
                                .kills = job.kills,
                                .closes = job.closes,
                                .strayAllowed = StrayAllowed(job)});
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
  return testing::SoakTotals(std::move(kinds), static_cast<std::size_t>(Fault::PowerCycle), "real time");
}

testing::JobFigures FiguresOf(const JobReport& job) {
  testing::JobFigures figures{.kinds = {},
                              .tally = job.tally,
                              .dots = job.dots,
                              .sessions = job.sessions,
                              .ms = job.wallMs,
                              .broken = !job.broken.empty() || !job.misses.empty(),
                              .calledDone = job.calledDone};
  for (const Fault fault : job.injected)
    figures.kinds.push_back(static_cast<std::size_t>(fault));
  if (job.combination) figures.kinds.push_back(KindOf(*job.combination));
  return figures;
}

// What the job broke of the soak's promise: the invariants on its way (the machine standing by
// neither moves nor strikes), and the dots of its workpiece. It ends completed, every dot struck; a
// dot is struck twice only as its breaks allow, and off the map only by a machine that was reset
// under the job.
struct Failures {
  std::vector<std::string> broken;
  std::vector<std::string> losses;
};

Failures FailuresOf(const JobReport& job) {
  Failures failures{.broken = job.broken, .losses = job.misses};
  if (job.bystanderMoves != 0) failures.broken.push_back("the other machine on the bus moved or struck");
  std::vector<std::string>& losses = failures.losses;
  if (job.calledDone && job.tally.never > 0) losses.push_back("called done with dots never struck");
  if (job.tally.never != 0) losses.push_back(std::to_string(job.tally.never) + " dots never struck");
  if (job.tally.stray > StrayAllowed(job))
    losses.push_back(std::to_string(job.tally.stray) + " strikes off the map's dots");
  if (job.tally.twice > TwiceAllowed(job))
    losses.push_back(std::to_string(job.tally.twice) + " dots struck twice, " +
                     std::to_string(TwiceAllowed(job)) + " allowed");
  return failures;
}

// Jobs of a few hundred dots on the real processes, lumark-sim and the program with its window, each
// with faults at random moments, half of them (the odd seeds) with a combination of a second event
// inside the handling of a first (LUMARK_PSOAK_JOBS jobs, seeds from LUMARK_PSOAK_SEED on,
// LUMARK_PSOAK_THREADS at a time, the machine LUMARK_PSOAK_SPEED times faster than a real one;
// LUMARK_PSOAK_TRACE=1 shows every job, LUMARK_PSOAK_TRACE=2 what happened in each). A job whose
// combination waits for its fix is reported, not failed, unless LUMARK_SOAK_KNOWN_FAULTS=1.
TEST(ProcessSoak, JobsWithFaultsOnTheRealProcesses) {
  // A program that has ended reads no more of its input: an action written to it then is lost, and
  // must not end the soak.
  std::signal(SIGPIPE, SIG_IGN);
  const long jobs = FromEnvironment("LUMARK_PSOAK_JOBS", 6);
  const auto firstSeed = static_cast<uint32_t>(FromEnvironment("LUMARK_PSOAK_SEED", 1));
  const long threads = std::max(1L, FromEnvironment("LUMARK_PSOAK_THREADS", 3));
  const long trace = FromEnvironment("LUMARK_PSOAK_TRACE", 0);
  const Programs programs{.sim = LUMARK_SIM_EXECUTABLE,
                          .operation = LUMARK_SOAK_OPERATOR,
                          .tool = LUMARK_TOOL_PATH,
                          .speed = static_cast<double>(FromEnvironment("LUMARK_PSOAK_SPEED", 20))};

  std::vector<JobReport> reports(static_cast<std::size_t>(jobs));
  std::atomic<long> next{0};
  std::vector<std::thread> workers;
  for (long t = 0; t < std::min(threads, jobs); ++t) {
    workers.emplace_back([&] {
      for (long j = next++; j < jobs; j = next++) {
        testing::TempDir work;
        const uint32_t seed = firstSeed + static_cast<uint32_t>(j);
        reports[static_cast<std::size_t>(j)] = RunProcessSoakJob(seed, programs, work.path / "job");
        if (trace > 0) std::cout << Describe(reports[static_cast<std::size_t>(j)]) + "\n" << std::flush;
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();

  testing::SoakTotals totals = Totals();
  testing::BreakFigures breaks;
  int resets = 0, resetStrikes = 0, mostAfterReset = 0, givenUp = 0, givenUpTwice = 0, bystanderDriven = 0;
  for (const JobReport& job : reports) {
    SCOPED_TRACE(Describe(job));
    totals.Add(FiguresOf(job));
    breaks.Add({.tally = job.tally,
                .linksLost = job.linksLost,
                .kills = job.kills,
                .resets = static_cast<int>(job.strikesAfterReset.size())});
    resets += static_cast<int>(job.strikesAfterReset.size());
    for (const int made : job.strikesAfterReset)
      mostAfterReset = std::max(mostAfterReset, made);
    resetStrikes += std::accumulate(job.strikesAfterReset.begin(), job.strikesAfterReset.end(), 0);
    if (job.injected == std::vector{Fault::CancelInSearch}) {
      ++givenUp;
      givenUpTwice += job.tally.twice;
    }
    Failures failures = FailuresOf(job);
    if (job.bystanderMoves != 0) ++bystanderDriven;
    const bool failed = !failures.broken.empty() || !failures.losses.empty();
    // The failures of a combination that waits for its fix are only reported.
    const std::string_view waitsFor = job.combination ? testing::WaitsFor(*job.combination) : "";
    if (failed && !waitsFor.empty() && !testing::KnownFaultsFail()) {
      std::cout << "known fault (" << waitsFor << "): " << Describe(job) << "\n";
      failures.losses.clear();
      failures.broken.clear();
    }
    for (const std::string& failure : failures.broken)
      ADD_FAILURE() << failure;
    for (const std::string& failure : failures.losses)
      ADD_FAILURE() << failure;
    if ((failed && trace > 0) || trace > 1) std::cout << Describe(job) << "\n" << job.trace;
  }
  std::cout << totals.Table();
  std::cout << resets << " power cycles under a job: " << resetStrikes
            << " strikes made by the reset machine before the operator aligned it, at most " << mostAfterReset
            << " after one reset; " << givenUp << " jobs with only a search given up: " << givenUpTwice
            << " dots struck twice; " << bystanderDriven << " jobs that moved the other machine\n";
  std::cout << breaks.Text();
  for (const Combination combination : testing::kCombinations)
    if (!testing::WaitsFor(combination).empty())
      std::cout << "\"" << NameOf(combination) << "\" " << testing::WaitsFor(combination) << "\n";
}

// The combinations an operator measured, on the real path: the kill and the closed window 2 s into
// the link search after the cable was pulled at 30 % of the job (in printer and in plotter order),
// "Пауза" 2 s into the search, and "Старт" at once after a cancel at 40 %. Each ends with every dot
// struck once but the one under way when the link went, or what the machine held unconfirmed when
// the program was killed; a case whose combination waits for its fix runs only with
// LUMARK_SOAK_KNOWN_FAULTS=1.
TEST(ProcessSoak, MeasuredCombinations) {
  std::signal(SIGPIPE, SIG_IGN);
  const Programs programs{.sim = LUMARK_SIM_EXECUTABLE,
                          .operation = LUMARK_SOAK_OPERATOR,
                          .tool = LUMARK_TOOL_PATH,
                          .speed = static_cast<double>(FromEnvironment("LUMARK_PSOAK_SPEED", 20))};
  const CombinedPlan cases[] = {
      {.combination = Combination::KillInSearch, .plotter = false},
      {.combination = Combination::KillInSearch, .plotter = true},
      {.combination = Combination::CloseInSearch},
      {.combination = Combination::PauseInSearch},
      {.combination = Combination::StartAgainAfterCancel, .atShare = 0.4},
  };
  int ran = 0;
  for (const CombinedPlan& plan : cases) {
    const std::string_view waitsFor = testing::WaitsFor(plan.combination);
    if (!waitsFor.empty() && !testing::KnownFaultsFail()) continue;
    ++ran;
    testing::TempDir work;
    const JobReport job = RunCombinedProcessJob(4242, plan, programs, work.path / "job");
    SCOPED_TRACE(Describe(job) + "\n" + job.trace);
    for (const std::string& broken : job.broken)
      ADD_FAILURE() << broken;
    EXPECT_TRUE(job.calledDone);
    EXPECT_EQ(job.tally.never, 0) << "dots never struck";
    EXPECT_EQ(job.tally.stray, 0);
    EXPECT_LE(job.tally.twice, TwiceAllowed(job));
  }
  if (ran == 0) GTEST_SKIP() << "every measured combination waits for its fix";
}

}  // namespace
}  // namespace lumark::psoak
