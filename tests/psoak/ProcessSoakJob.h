#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/Combinations.h"
#include "support/EngravingHarness.h"

namespace lumark::psoak {

// What can happen to a job at the workshop, done to the real processes.
enum class Fault {
  ReplugSame,        // the cable pulled and plugged back into the same port
  ReplugElsewhere,   // the cable pulled and plugged into another port
  PowerCycle,        // the machine switched off and on; the operator cancels and selects it again
  Stall,             // the machine takes no data for a few seconds
  Noise,             // bursts of random bytes on the line from the machine
  ProcessorFailure,  // the machine reports a processor failure; the operator switches it off and on
  Cancel,            // "Отмена"
  CancelInSearch,    // the cable pulled, the link search given up, plugged back, selected again
  Pause,             // "Пауза" for a few seconds
  CloseAndRestart,   // the window closed, the program started again and the job resumed from the list
};

inline constexpr std::array kFaults{Fault::ReplugSame,     Fault::ReplugElsewhere, Fault::PowerCycle,
                                    Fault::Stall,          Fault::Noise,           Fault::ProcessorFailure,
                                    Fault::Cancel,         Fault::CancelInSearch,  Fault::Pause,
                                    Fault::CloseAndRestart};

std::string_view NameOf(Fault fault);

// The programs of this build the soak runs.
struct Programs {
  std::string sim;        // lumark-sim
  std::string operation;  // lumark-soak-operator
  std::string tool;       // lumark-tool
  double speed = 20;
};

using testing::CombinedPlan;

// One job, from "Старт" through every resume to its end.
struct JobReport {
  uint32_t seed = 0;
  int dots = 0;
  std::vector<Fault> injected;  // in the order they happened
  std::optional<testing::Combination> combination;
  // The workpiece, where the needle really came down, against the map.
  testing::Tally tally;
  int sessions = 0;  // presses of "Старт" and "Продолжить"
  int64_t wallMs = 0;
  bool calledDone = false;  // "Гравировка выполнена" and the autosave file deleted
  // Strikes the machine made between a power cycle under the job and the operator's alignment, per
  // power cycle.
  std::vector<int> strikesAfterReset;
  // Links the program lost: the recoveries it began, and the jobs it ended on an error from the machine.
  int linksLost = 0;
  int kills = 0;   // the program killed (SIGKILL)
  int closes = 0;  // the program's window closed during the job
  // Moves and strikes of the other machine on the bus, which no job is meant for.
  int bystanderMoves = 0;
  std::vector<std::string> broken;  // the invariants that did not hold
  // What the program missed of what its combination needs of it (a reset it never told, a job that
  // ended without a word): losses of the job, as dots are.
  std::vector<std::string> misses;
  int operationStrikes = 0;  // strikes of the panels' operations, left out of the tally
  std::string trace;         // what happened, for a failure's report
};

// Runs the job of this seed in `work` (a fresh directory): lumark-sim with the job's machine and
// another one on the bus, and the operator's program, as processes; a picture of a few hundred dots,
// one to three faults at random moments, or, for a seed that draws one (testing::CombinationOf), a
// combination.
JobReport RunProcessSoakJob(uint32_t seed, const Programs& programs, const std::filesystem::path& work);
// The same picture of the seed, meeting the combination of the plan.
JobReport RunCombinedProcessJob(uint32_t seed, const CombinedPlan& plan, const Programs& programs,
                                const std::filesystem::path& work);

}  // namespace lumark::psoak
