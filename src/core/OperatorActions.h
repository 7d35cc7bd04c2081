#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumark {

struct State;

// The long operations: each runs inside its handler, and the operator's actions reach the program
// only in its yields.
enum class Operation : uint8_t {
  None,
  Job,             // "Старт" / "Продолжить", from the press until the job has ended
  Walk,            // the perimeter and contour walks
  StartPointMove,  // the carriage driven to a start point, and the restore panel's alignment steps
  MachineTest,     // the test panel's checks, the link rate check, the response test
  PictureLoad,
};

// What the link is doing when an action comes.
enum class LinkSituation : uint8_t {
  Online,             // the machine in hand answers
  NoMachine,          // none in hand: none selected, let go, a failure reported, a reset stop
  Search,             // a lost link is searched for
  Resynchronisation,  // the answer to the machine's resynchronisation request is under way
};

enum class OperatorAction : uint8_t {
  Cancel,       // "Отмена"
  Pause,        // "Пауза" pressed or released
  CloseWindow,  // the window's close request; never refused
  Select,       // "Выбрать" / "Отключить"
  Picture,      // a drop on the sketch or its frame, "Вставить", "Открыть"
  Start,        // "Старт" / "Продолжить"
};

enum class Verdict : uint8_t {
  Take,                 // the action does what it does with nothing running
  Ignore,               // nothing happens
  Refuse,               // nothing happens, and the operator is told why
  Defer,                // taken once what stands in its way is over
  Hold,                 // the job holds before its next dot (after a link search too) until the
                        // box is let up or "Отмена" ends the job
  EndTheSearch,         // the search ends, and the operation with it as cancelled
  GiveUpTheSearch,      // the search ends with no machine
  LetGo,                // the machine let go: a job settled and saved, drives off, device closed
  LetGoSendingNothing,  // the same with nothing sent: the device being asked may be another machine
  Open,                 // the selected machine is opened
};

struct Situation {
  Operation operation = Operation::None;
  LinkSituation link = LinkSituation::NoMachine;
  friend bool operator==(const Situation&, const Situation&) = default;
};

struct Decision {
  Verdict verdict = Verdict::Take;
  std::string_view message;  // what the operator is told of a refusal
  friend bool operator==(const Decision&, const Decision&) = default;
};

inline constexpr std::array kOperations{Operation::None,        Operation::Job,
                                        Operation::Walk,        Operation::StartPointMove,
                                        Operation::MachineTest, Operation::PictureLoad};
inline constexpr std::array kLinkSituations{LinkSituation::Online, LinkSituation::NoMachine,
                                            LinkSituation::Search, LinkSituation::Resynchronisation};
inline constexpr std::array kOperatorActions{OperatorAction::Cancel,      OperatorAction::Pause,
                                             OperatorAction::CloseWindow, OperatorAction::Select,
                                             OperatorAction::Picture,     OperatorAction::Start};

// What an action does in a situation: the one place where it is decided.
Decision Decide(Situation situation, OperatorAction action);

// The situation an action meets: the only place where the link's fields are read for it.
Situation CurrentSituation(const State& state, Operation operation, bool resynchronising);

// The table in the words of docs/faults.md, which shows it between its two markers.
std::string DecisionTableText();
inline constexpr char kTableBeginsMarker[] =
    "<!-- the operator's actions: rendered from src/core/OperatorActions.cpp -->";
inline constexpr char kTableEndsMarker[] = "<!-- end of the operator's actions -->";

}  // namespace lumark
