#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Strikes a machine can hold unconfirmed: its receive buffer (256 bytes) full of the shortest move
// (4 bytes) and strike (1), and the one it is executing.
constexpr int kStrikesInFlight = 256 / (4 + 1) + 1;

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
  for (const Fault fault : job.injected)
    faults += std::string(faults.empty() ? "" : ", ") + std::string(NameOf(fault));
  return "seed " + std::to_string(job.seed) + ", " + std::to_string(job.dots) +
         " dots, faults: " + (faults.empty() ? "none" : faults) + "; twice " +
         std::to_string(job.tally.twice) + ", never " + std::to_string(job.tally.never) + ", stray " +
         std::to_string(job.tally.stray) + "; " + std::to_string(job.linksLost) + " links lost";
}

// A machine reset under the job strikes in its new count what it held and what the program writes
// until it sees the confirmations no longer match: a buffer's worth, and as much while it makes sure.
int StrayAllowed(const JobReport& job) {
  int allowed = 0;
  for (const int made : job.strikesAfterReset)
    allowed += std::min(made, 2 * kStrikesInFlight);
  return allowed;
}

// A lost link may cost one dot struck again: the one under way, whose confirmation went with the
// link. A search given up leaves what the machine held unconfirmed; a reset machine's strikes may
// land on dots of the map.
int TwiceAllowed(const JobReport& job) {
  return job.linksLost + kStrikesInFlight * Count(job, Fault::CancelInSearch) + StrayAllowed(job);
}

testing::SoakTotals Totals() {
  std::vector<std::string> kinds;
  for (const Fault fault : kFaults)
    kinds.emplace_back(NameOf(fault));
  return testing::SoakTotals(std::move(kinds), static_cast<std::size_t>(Fault::PowerCycle), "real time");
}

// Jobs of a few hundred dots on the real processes, lumark-sim and the program with its window, each
// with faults at random moments (LUMARK_PSOAK_JOBS jobs, seeds from LUMARK_PSOAK_SEED on,
// LUMARK_PSOAK_THREADS at a time, the machine LUMARK_PSOAK_SPEED times faster than a real one;
// LUMARK_PSOAK_TRACE=1 shows every job, LUMARK_PSOAK_TRACE=2 what happened in each). Every job ends
// completed, every dot struck; a dot is struck twice at most once per lost link, and off the map only
// by a machine that was reset under the job.
TEST(ProcessSoak, JobsWithFaultsOnTheRealProcesses) {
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
  int resets = 0, resetStrikes = 0, mostAfterReset = 0, givenUp = 0, givenUpTwice = 0, bystanderDriven = 0;
  for (const JobReport& job : reports) {
    SCOPED_TRACE(Describe(job));
    totals.Add({.kinds =
                    [&] {
                      std::vector<std::size_t> kinds;
                      for (const Fault fault : job.injected)
                        kinds.push_back(static_cast<std::size_t>(fault));
                      return kinds;
                    }(),
                .tally = job.tally,
                .dots = job.dots,
                .sessions = job.sessions,
                .ms = job.wallMs,
                .broken = !job.broken.empty(),
                .calledDone = job.calledDone});
    resets += static_cast<int>(job.strikesAfterReset.size());
    for (const int made : job.strikesAfterReset)
      mostAfterReset = std::max(mostAfterReset, made);
    resetStrikes += std::accumulate(job.strikesAfterReset.begin(), job.strikesAfterReset.end(), 0);
    if (job.injected == std::vector{Fault::CancelInSearch}) {
      ++givenUp;
      givenUpTwice += job.tally.twice;
    }
    const bool failed = !job.broken.empty() || job.tally.never != 0 || job.tally.stray > StrayAllowed(job) ||
                        job.tally.twice > TwiceAllowed(job) || job.bystanderMoves != 0;
    if (job.bystanderMoves != 0) ++bystanderDriven;
    for (const std::string& broken : job.broken)
      ADD_FAILURE() << broken;
    EXPECT_FALSE(job.calledDone && job.tally.never > 0) << "called done with dots never struck";
    EXPECT_EQ(job.tally.never, 0) << "dots never struck";
    EXPECT_LE(job.tally.stray, StrayAllowed(job)) << "strikes off the map's dots";
    EXPECT_LE(job.tally.twice, TwiceAllowed(job)) << "dots struck twice";
    EXPECT_EQ(job.bystanderMoves, 0) << "the other machine on the bus moved or struck";
    if ((failed && trace > 0) || trace > 1) std::cout << Describe(job) << "\n" << job.trace;
  }
  std::cout << totals.Table();
  std::cout << resets << " power cycles under a job: " << resetStrikes
            << " strikes made by the reset machine before the operator aligned it, at most " << mostAfterReset
            << " after one reset; " << givenUp << " jobs with only a search given up: " << givenUpTwice
            << " dots struck twice; " << bystanderDriven << " jobs that moved the other machine\n";
}

}  // namespace
}  // namespace lumark::psoak
