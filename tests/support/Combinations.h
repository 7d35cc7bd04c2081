#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumark::testing {

// A second event inside the handling of a first one, as operators meet them at the workshop. Both
// soaks run the same combinations, each in its own world (virtual time, real processes). After a
// kill or a closed window the operator starts the program again on the same data folder, selects
// the machine and resumes from the autosave file.
enum class Combination : uint8_t {
  KillInSearch,           // the cable pulled, the program killed during the link search, plugged back
  CloseInSearch,          // the cable pulled, the window closed during the link search, plugged back
  PauseInSearch,          // the cable pulled, "Пауза" during the search, plugged back: the job holds
  StartAgainAfterCancel,  // "Отмена", then "Старт" at once; the operator answers "Нет" if asked
  CancelDuringSearch,     // the cable pulled, "Отмена" during the search, plugged back, resumed
  KillInResync,           // a command garbled, the program killed while the resynchronisation is answered
  CloseInResync,          // the same with the window closed
  KillInPause,            // "Пауза", the program killed during the pause
  CloseInPause,           // "Пауза", the window closed during the pause
  KillInResetStop,        // the machine switched off and on, the program killed as the job stops for it
  CloseInResetStop,       // the same with the window closed
  FaultInWalk,            // a walk meets a pulled cable, a kill or a closed window; then the job
  FaultInStartMove,       // the same during the drive to a start point
  FaultInMachineTest,     // the same during a machine test (the clock check or the rectangle run)
  FaultInResumedJob,      // a cancel, a kill or a closed window, the resume, and a fault in the resumed job
  // The machine switched off and on during an operation of the test or restore panel, before the
  // job or after "Отмена" broke it; then the job ("Старт", or "Продолжить" from the file). The
  // program must tell the operator the position is lost, with the drives off, and strike nothing in
  // the new count before the carriage is aligned.
  ResetInLinkTest,     // during "Канал связи"
  ResetInStageStep,    // during a motor stage step ("<" or ">")
  ResetInGenerator,    // during "Ген", the run of strikes
  ResetInPanelStrike,  // during the restore panel's "Удар", after "Отмена" broke the job
  ApplyThenUnplug,  // "Удар бойка" changed and "Применить" pressed in the job, the cable pulled soon after
  TermInSearch,  // the cable pulled, SIGTERM to the program during the link search, plugged back
  TermInResync,  // a command garbled, SIGTERM while the resynchronisation is answered
  TermInPause,   // "Пауза", SIGTERM during the pause
};

// In the order of the enum, the cases an operator measured first.
inline constexpr std::array kCombinations{
    Combination::KillInSearch,          Combination::CloseInSearch,      Combination::PauseInSearch,
    Combination::StartAgainAfterCancel, Combination::CancelDuringSearch, Combination::KillInResync,
    Combination::CloseInResync,         Combination::KillInPause,        Combination::CloseInPause,
    Combination::KillInResetStop,       Combination::CloseInResetStop,   Combination::FaultInWalk,
    Combination::FaultInStartMove,      Combination::FaultInMachineTest, Combination::FaultInResumedJob,
    Combination::ResetInLinkTest,       Combination::ResetInStageStep,   Combination::ResetInGenerator,
    Combination::ResetInPanelStrike,    Combination::ApplyThenUnplug,    Combination::TermInSearch,
    Combination::TermInResync,          Combination::TermInPause};

// Whether the combination is a power cycle during an operation of a panel.
bool ResetsInAnOperation(Combination combination);
// Whether the combination ends the program with SIGTERM (the in-process soak closes its window).
bool EndsWithASignal(Combination combination);

std::string_view NameOf(Combination combination);

// What a combination still loses on the program as it stands: the fix it waits for, "" when its jobs
// must hold every invariant. A job that met such a combination is reported, not failed, unless
// LUMARK_SOAK_KNOWN_FAULTS=1 asks for the known faults to fail.
std::string_view WaitsFor(Combination combination);
bool KnownFaultsFail();

// The soaks' mix: every odd seed draws a combination, taken in turn (seeds 1, 3, 5, … the first,
// second, third, …), so that even a run of a few jobs meets some; every even seed draws single
// faults only.
std::optional<Combination> CombinationOf(uint32_t seed);

// A job that meets a combination: which, in which order of the dots, and when its events come.
struct CombinedPlan {
  Combination combination = Combination::KillInSearch;
  bool plotter = false;
  double atShare = 0.3;      // the combination begins once this share of the dots is struck
  int secondAfterMs = 2000;  // how far into the search, the pause or the operation its second event comes
  bool withSingle = false;   // and one single fault at a random dot besides
};

// What a job of the mix meets besides its combination: drawn from the seed, apart from the draws
// the job itself makes of the same seed.
CombinedPlan DrawCombinedPlan(uint32_t seed, Combination combination);

// How many dots a job may strike twice, by what broke it, and why.
struct Breaks {
  // A lost link (each link recovery the program began, each job it ended on an error from the
  // machine) may cost the dot under way: its confirmation went with the link.
  int linksLost = 0;
  // A search given up leaves what the machine's bridge chip held unconfirmed: a receive buffer of
  // the shortest move and strike.
  int searchesGivenUp = 0;
  // A killed program had written every done entry to its file as it was recorded, but not the
  // strikes still unconfirmed: what the machine held then, struck before the kill or worked off its
  // bridge chip after it, is struck again by the resume from the file.
  int kills = 0;
  // A window closed while the machine's count was in doubt (line noise, a resynchronisation) takes
  // back what it confirmed in the doubt, since it never showed its number: at most what it can hold
  // unconfirmed, struck again by the resume.
  int closes = 0;
  // What a machine reset under the job struck in its new count may land on dots of the map.
  int strayAllowed = 0;
};

// Strikes a machine can hold unconfirmed: its receive buffer (256 bytes) full of the shortest move
// (4 bytes) and strike (1), and the one it is executing.
inline constexpr int kStrikesInFlight = 256 / (4 + 1) + 1;

// What a machine reset under the job may strike in its new count, off place: at most what it can
// hold once the program has written to it, for each reset.
int StrayAllowed(std::span<const int> strikesAfterEachReset);

int TwiceAllowed(const Breaks& breaks);

}  // namespace lumark::testing
