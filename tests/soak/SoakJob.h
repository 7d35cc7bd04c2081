#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/Combinations.h"
#include "support/EngravingHarness.h"

namespace lumark::soak {

// What can happen to a job at the workshop.
enum class Fault {
  Replug,            // the cable pulled and plugged back, at the same or another device index
  PowerCycle,        // the machine switched off and on; the operator cancels and selects it again
  Stall,             // the machine takes no data for 15 s
  Noise,             // bursts of random bytes on the line from the machine
  BadData,           // a command to the machine arrives garbled: it asks to resynchronise
  ProcessorFailure,  // the machine reports a processor failure; the operator switches it off and on
  Cancel,            // "Отмена"
  Pause,             // "Пауза" for up to half a minute
  CloseAndRestart,   // the window closed, the program started again and the job resumed
};

inline constexpr std::array kFaults{Fault::Replug, Fault::PowerCycle, Fault::Stall,
                                    Fault::Noise,  Fault::BadData,    Fault::ProcessorFailure,
                                    Fault::Cancel, Fault::Pause,      Fault::CloseAndRestart};

std::string_view NameOf(Fault fault);

using testing::CombinedPlan;

// One job of the soak, from "Старт" through every resume to its end.
struct JobReport {
  uint32_t seed = 0;
  int dots = 0;                 // dots of the map to strike
  std::vector<Fault> injected;  // in the order they happened
  std::optional<testing::Combination> combination;
  // The workpiece against the map, where the needle really came down: after a power cycle the
  // machine counts from 0 where its carriage stood, so strikes before the operator noticed land
  // elsewhere.
  testing::Tally tally;
  // For each power cycle under the job: the strikes the machine made in its new count before the
  // operator aligned the carriage.
  std::vector<int> strikesAfterReset;
  int linksLost = 0;        // link recoveries the program began
  int kills = 0;            // the program killed, without its shutdown steps
  int sessions = 0;         // presses of "Старт" and "Продолжить"
  bool calledDone = false;  // "Гравировка выполнена", its autosave file deleted
  int64_t virtualMs = 0;
  std::vector<std::string> broken;  // the invariants that did not hold
  // What the program missed of what its combination needs of it (a reset it never told, a job that
  // ended without a word): losses of the job, as dots are.
  std::vector<std::string> misses;
  int operationStrikes = 0;  // strikes of the panels' operations, left out of the tally
  std::string trace;         // what happened, for a failure's report
};

// Runs the job of this seed on virtual time: a picture of a few thousand dots, one virtual machine,
// and one to three single faults at random moments, the operator reacting to each as at the workshop.
JobReport RunSoakJob(uint32_t seed);
// The same picture of the seed, meeting the combination of the plan.
JobReport RunCombinedJob(uint32_t seed, const CombinedPlan& plan);
// What the soak runs for the seed: single faults, or a combination drawn from the seed
// (testing::CombinationOf).
JobReport RunJobOfTheMix(uint32_t seed);

// Whether the design itself may leave dots unstruck or strike off them with this fault; such
// losses are counted, not ruled out. A machine switched off and on under a job loses the strikes its
// bridge chip held, unconfirmed, and strikes where it counts its carriage from 0 until the operator
// notices. A request to resynchronise (bad data) throws away what the machine received since the bad
// command, which the program cannot take back when the request never reaches it. Noise on the line
// and a processor failure report can each be taken for the other messages; rarely a strike still
// queued when one came in is lost.
bool MayLoseDots(Fault fault);

}  // namespace lumark::soak
