/*
 * Checks the decision table that maps a situation (the running operation and the state of the
 * link) and an operator's action to a verdict, with a message for a refusal. Decide is tested
 * twice: against chosen cells with their exact texts, then over the listed operations, links and
 * actions for rules that span the table. CurrentSituation is tested separately, on a State whose
 * link code and link state are set by hand. The last test compares the printed table with the
 * documentation page, so a change to the table has to reach that page too.
 */
#include "core/OperatorActions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/State.h"

namespace lumark {
namespace {

using A = OperatorAction;
using L = LinkSituation;
using O = Operation;
using V = Verdict;

// Gives the enumerators as their numeric values, so a failure trace has to be read against the
// order in which the enums declare them.
std::string Name(Situation s, A a) {
  return "operation " + std::to_string(static_cast<int>(s.operation)) + ", link " +
         std::to_string(static_cast<int>(s.link)) + ", action " + std::to_string(static_cast<int>(a));
}

// The cells an operator meets most, and those where the link's situation and the operation's meet.
TEST(OperatorActions, TellingCells) {
  // Each row fixes the whole decision, wording included, so changing a refusal text in the table
  // means changing it here as well.
  const struct {
    Situation situation;
    A action;
    Decision decision;
  } cases[] = {
      {{O::Job, L::Online}, A::Picture, {V::Refuse, "Идёт гравировка: изображение не загружено."}},
      {{O::Walk, L::Online}, A::Picture, {V::Refuse, "Идёт обход: изображение не загружено."}},
      {{O::None, L::Search}, A::Picture, {V::Refuse, "Идёт восстановление связи: изображение не загружено."}},
      // The operation's own refusal stands before the search's.
      {{O::Job, L::Search}, A::Picture, {V::Refuse, "Идёт гравировка: изображение не загружено."}},
      {{O::None, L::Resynchronisation}, A::Picture, {V::Defer, {}}},
      {{O::PictureLoad, L::NoMachine}, A::Picture, {V::Defer, {}}},
      {{O::None, L::NoMachine}, A::Picture, {V::Take, {}}},
      {{O::Walk, L::Online}, A::Start, {V::Refuse, "Идёт обход: гравировка не начата."}},
      {{O::PictureLoad, L::NoMachine},
       A::Start,
       {V::Refuse, "Идёт загрузка изображения: гравировка не начата."}},
      {{O::None, L::Search}, A::Start, {V::Refuse, "Идёт восстановление связи: гравировка не начата."}},
      {{O::Job, L::Online}, A::Start, {V::Ignore, {}}},
      {{O::Job, L::Search}, A::Pause, {V::Hold, {}}},
      {{O::Walk, L::Online}, A::Pause, {V::Refuse, "Пауза действует только во время гравировки."}},
      {{O::None, L::NoMachine}, A::Pause, {V::Take, {}}},
      {{O::Job, L::Search}, A::Cancel, {V::EndTheSearch, {}}},
      {{O::Job, L::Resynchronisation}, A::Cancel, {V::Defer, {}}},
      {{O::PictureLoad, L::NoMachine}, A::Cancel, {V::Ignore, {}}},
      {{O::Job, L::Search}, A::Select, {V::GiveUpTheSearch, {}}},
      {{O::Job, L::Online}, A::Select, {V::LetGo, {}}},
      {{O::None, L::NoMachine}, A::Select, {V::Open, {}}},
      {{O::PictureLoad, L::NoMachine},
       A::Select,
       {V::Refuse, "Идёт загрузка изображения: станок не выбран."}},
      {{O::Job, L::Search}, A::CloseWindow, {V::LetGoSendingNothing, {}}},
      {{O::Walk, L::Online}, A::CloseWindow, {V::LetGo, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.situation, c.action));
    EXPECT_EQ(Decide(c.situation, c.action), c.decision);
  }
}

// Over every situation: nothing is loaded and no job starts under an operation or a search, the
// close always lets go of the machine, and every refusal says why.
TEST(OperatorActions, WhatHoldsInEverySituation) {
  // The loops cover just what the three arrays list: an enumerator left out of its array escapes
  // these checks without any failure.
  for (const O operation : kOperations) {
    for (const L link : kLinkSituations) {
      const Situation situation{operation, link};
      // A resynchronisation is not quiet even with no operation running: a picture is then
      // deferred, as the cells above show, so Take would be wrong there.
      const bool quiet = operation == O::None && (link == L::Online || link == L::NoMachine);
      for (const A action : kOperatorActions) {
        SCOPED_TRACE(Name(situation, action));
        const Decision d = Decide(situation, action);
        // Comparing the two booleans checks both directions: a refusal without a text fails, and
        // so does a text attached to any other verdict.
        EXPECT_EQ(d.verdict == V::Refuse, !d.message.empty());
        if (action == A::Picture || action == A::Start) {
          // Also an equality, so a picture or a start turned down in a quiet situation fails just
          // as one taken in a busy situation does.
          EXPECT_EQ(d.verdict == V::Take, quiet);
        }
        if (action == A::CloseWindow) {
          EXPECT_TRUE(d.verdict == V::LetGo || d.verdict == V::LetGoSendingNothing);
        }
        if (action == A::Select) {
          EXPECT_NE(d.verdict, V::Take) << "the link says what the button does";
        }
      }
    }
  }
}

// A link brought to `state` by its transitions.
MachineLink LinkIn(LinkState state) {
  // A new link already stands at NoMachine. Each further state is reached through the ones before
  // it, so the order of the calls matters: Lost, for example, takes Opened, Identified and Lost.
  // Searching and Asking share the path up to SearchBegins and differ by the last call.
  MachineLink link;
  if (state == LinkState::NoMachine) return link;
  link.Opened();
  if (state == LinkState::Unidentified) return link;
  link.Identified();
  if (state == LinkState::Online) return link;
  link.Lost();
  if (state == LinkState::Lost) return link;
  link.SearchBegins();
  if (state == LinkState::Asking) link.Asking();
  return link;
}

TEST(OperatorActions, TheSituationIsReadFromTheLink) {
  // The link code and the link state are set independently, because neither settles the answer
  // alone: kOnline gives Online, Search or Resynchronisation depending on the other two inputs.
  // The Asking row has the resynchronising flag set too and still expects Search, so the search
  // takes precedence.
  const struct {
    const char* what;
    uint8_t linkCode;
    LinkState state;
    bool resynchronising;
    L link;
  } cases[] = {
      {"online", link_code::kOnline, LinkState::Online, false, L::Online},
      {"none selected", link_code::kNoMachine, LinkState::NoMachine, false, L::NoMachine},
      {"a failure to report", link_code::kNoData, LinkState::Online, false, L::NoMachine},
      {"lost, its search not begun", link_code::kIoError, LinkState::Lost, false, L::NoMachine},
      {"searching", link_code::kRecovering, LinkState::Searching, false, L::Search},
      // A pass asking a device who it is has it online for a moment: the search goes on.
      {"a device asked by the search", link_code::kOnline, LinkState::Asking, true, L::Search},
      {"answering a resynchronisation request", link_code::kOnline, LinkState::Online, true,
       L::Resynchronisation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    State s;
    s.LinkCode = c.linkCode;
    s.Link = LinkIn(c.state);
    // Stops here if LinkIn did not reach the wanted state, since the row would otherwise test a
    // different situation from the one it names.
    ASSERT_EQ(s.Link.Current(), c.state);
    // The operation is passed in and must come back unchanged; just the link part is worked out.
    EXPECT_EQ(CurrentSituation(s, O::Walk, c.resynchronising), (Situation{O::Walk, c.link}));
  }
}

// A file that cannot be opened gives an empty string and no error, which is why the caller checks
// for emptiness first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// docs/faults.md shows the table the code holds, so that the page cannot tell another story.
TEST(OperatorActions, ThePageOfFaultsShowsTheTableOfTheCode) {
  const std::string page = ReadFile(std::string(LUMARK_SOURCE_DIR) + "/docs/faults.md");
  ASSERT_FALSE(page.empty());
  const std::size_t begins = page.find(kTableBeginsMarker);
  const std::size_t ends = page.find(kTableEndsMarker);
  ASSERT_NE(begins, std::string::npos) << "the page has lost its marker: " << kTableBeginsMarker;
  ASSERT_NE(ends, std::string::npos) << "the page has lost its marker: " << kTableEndsMarker;
  // With the markers the other way round, the unsigned subtraction below could wrap to a huge
  // length and the comparison would show the rest of the page.
  ASSERT_LT(begins, ends);
  // Skips the marker itself: one of 10 characters found at 100 makes the shown text start at 110.
  const std::size_t from = begins + std::string_view(kTableBeginsMarker).size();
  const std::string shown = page.substr(from, ends - from);
  // The match is exact, blank line after the first marker and newline before the second included,
  // so reformatting the page by hand fails the test. The message prints the text to paste between
  // the markers.
  EXPECT_EQ(shown, "\n\n" + DecisionTableText() + "\n")
      << "docs/faults.md §2 is to show, between its markers:\n\n"
      << DecisionTableText();
}

}  // namespace
}  // namespace lumark
