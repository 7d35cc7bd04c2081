#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "core/MachineLink.h"

namespace lumark {
namespace {

using S = LinkState;

enum class Event : uint8_t {
  Opened,
  Identified,
  Lost,
  SearchBegins,
  Asking,
  PassedOver,
  FoundAgain,
  GivenUp,
  Closed,
  PortCycled,
};
constexpr std::array kEvents{Event::Opened, Event::Identified, Event::Lost,       Event::SearchBegins,
                             Event::Asking, Event::PassedOver, Event::FoundAgain, Event::GivenUp,
                             Event::Closed, Event::PortCycled};
constexpr std::array kStates{S::NoMachine, S::Unidentified, S::Online, S::Lost, S::Searching, S::Asking};

std::string NameOf(S state) {
  constexpr std::array<const char*, kStates.size()> kNames{"NoMachine", "Unidentified", "Online",
                                                           "Lost",      "Searching",    "Asking"};
  return kNames[static_cast<std::size_t>(state)];
}

void Apply(MachineLink& link, Event event) {
  switch (event) {
    case Event::Opened:
      link.Opened();
      break;
    case Event::Identified:
      link.Identified();
      break;
    case Event::Lost:
      link.Lost();
      break;
    case Event::SearchBegins:
      link.SearchBegins();
      break;
    case Event::Asking:
      link.Asking();
      break;
    case Event::PassedOver:
      link.PassedOver();
      break;
    case Event::FoundAgain:
      link.FoundAgain();
      break;
    case Event::GivenUp:
      link.GivenUp();
      break;
    case Event::Closed:
      link.Closed();
      break;
    case Event::PortCycled:
      link.PortCycled();
      break;
  }
}

// A link brought to `state` the way the program brings it there.
MachineLink LinkIn(S state) {
  MachineLink link;
  const auto through = [&](std::initializer_list<Event> events) {
    for (const Event event : events)
      Apply(link, event);
  };
  switch (state) {
    case S::NoMachine:
      break;
    case S::Unidentified:
      through({Event::Opened});
      break;
    case S::Online:
      through({Event::Opened, Event::Identified});
      break;
    case S::Lost:
      through({Event::Opened, Event::Identified, Event::Lost});
      break;
    case S::Searching:
      through({Event::Opened, Event::Identified, Event::Lost, Event::SearchBegins});
      break;
    case S::Asking:
      through({Event::Opened, Event::Identified, Event::Lost, Event::SearchBegins, Event::Asking});
      break;
  }
  return link;
}

// Where each event takes each state, in the order of kEvents:
// Opened, Identified, Lost, SearchBegins, Asking, PassedOver, FoundAgain, GivenUp, Closed, PortCycled.
constexpr std::array<std::array<S, kEvents.size()>, kStates.size()> kNext{{
    // NoMachine: an input/output error while a scan lists the devices changes nothing.
    {S::Unidentified, S::NoMachine, S::NoMachine, S::NoMachine, S::NoMachine, S::NoMachine, S::NoMachine,
     S::NoMachine, S::NoMachine, S::NoMachine},
    // Unidentified: lost before it identified itself, there is nothing to search for.
    {S::Unidentified, S::Online, S::NoMachine, S::Unidentified, S::Unidentified, S::Unidentified,
     S::Unidentified, S::Unidentified, S::NoMachine, S::Unidentified},
    // Online: the hidden service button may search for an online machine.
    {S::Unidentified, S::Online, S::Lost, S::Searching, S::Online, S::Online, S::Online, S::Online,
     S::NoMachine, S::Online},
    // Lost: the operator may open another device before the search begins.
    {S::Unidentified, S::Lost, S::Lost, S::Searching, S::Lost, S::Lost, S::Lost, S::Lost, S::NoMachine,
     S::Lost},
    // Searching: a close does not end the search; a device found after its link failed is lost again.
    {S::Searching, S::Searching, S::Searching, S::Searching, S::Asking, S::Searching, S::Lost, S::NoMachine,
     S::Searching, S::Searching},
    // Asking: an input/output error loses only the device asked.
    {S::Asking, S::Asking, S::Searching, S::Asking, S::Asking, S::Searching, S::Online, S::NoMachine,
     S::Searching, S::Asking},
}};

bool RaisesTheSession(S from, Event event) {
  if (event == Event::PortCycled) return true;
  return event == Event::SearchBegins && (from == S::Online || from == S::Lost);
}

TEST(MachineLink, EveryStateAndEvent) {
  for (std::size_t from = 0; from < kStates.size(); ++from) {
    for (std::size_t e = 0; e < kEvents.size(); ++e) {
      const S state = kStates[from];
      const Event event = kEvents[e];
      SCOPED_TRACE(NameOf(state) + ", event " + std::to_string(e));
      MachineLink link = LinkIn(state);
      ASSERT_EQ(link.Current(), state);
      const int32_t session = link.Session();
      const int32_t searches = link.Searches();
      Apply(link, event);
      EXPECT_EQ(NameOf(link.Current()), NameOf(kNext[from][e]));
      const bool raised = RaisesTheSession(state, event);
      EXPECT_EQ(link.Session(), session + (raised ? 1 : 0));
      // Only a search that begins counts as one.
      const bool searched = event == Event::SearchBegins && raised;
      EXPECT_EQ(link.Searches(), searches + (searched ? 1 : 0));
    }
  }
}

TEST(MachineLink, SearchBeginsOnlyForAMachineThatIdentifiedItself) {
  for (const S state : kStates) {
    MachineLink link = LinkIn(state);
    const bool expected = state == S::Online || state == S::Lost;
    EXPECT_EQ(link.SearchBegins(), expected) << NameOf(state);
  }
}

TEST(MachineLink, SearchingWhileBetweenPassesAndWhileAsking) {
  for (const S state : kStates)
    EXPECT_EQ(LinkIn(state).Searching(), state == S::Searching || state == S::Asking) << NameOf(state);
}

// The session only ever rises: a strike queued before a recovery never passes for one after it, however
// often the machine is opened and closed in between.
TEST(MachineLink, SessionRisesAcrossOpeningAndClosing) {
  MachineLink link = LinkIn(S::Lost);
  link.SearchBegins();
  link.Asking();
  link.FoundAgain();
  const int32_t afterTheSearch = link.Session();
  link.Closed();
  link.Opened();
  link.Identified();
  EXPECT_EQ(link.Session(), afterTheSearch);
  link.PortCycled();
  EXPECT_EQ(link.Session(), afterTheSearch + 1);
  EXPECT_EQ(link.Current(), S::Online);
}

}  // namespace
}  // namespace lumark
