#pragma once

#include <cstdint>

namespace lumark {

// Where the link to the machine stands. LinkCode beside it keeps the number of the last driver status
// or failure, which the main tick reports; what the program does about the link is decided here.
enum class LinkState : uint8_t {
  NoMachine,     // no device in hand (a scan opens devices one at a time only to list them)
  Unidentified,  // a device opened for use that has not shown itself a ready machine
  Online,        // the machine in hand identified itself
  Lost,          // that machine's link failed with an input/output error: a search for it is due
  Searching,     // the search waits between its passes over the device indices
  Asking,        // a search pass has a device open and asks it for the machine's number
};

// The link's state and its session, moved only by the transitions below, so that every change of
// the state stands in this one class.
class MachineLink {
 public:
  LinkState Current() const { return state_; }
  // Raised by every search and every port cycle: a change means the bytes the bridge chip held are
  // gone, and a strike or an answer from before it belongs to another session.
  int32_t Session() const { return session_; }
  // How many searches have begun: a job looks at it to go back over the rows a search may have lost.
  int32_t Searches() const { return searches_; }
  // A search is under way, between passes or asking a device: a device that answers may be another
  // machine, and what it says is not the job's.
  bool Searching() const { return state_ == LinkState::Searching || state_ == LinkState::Asking; }

  // A device is taken in hand for use; it is not known yet what it is.
  void Opened();
  // The device in hand answered as a ready machine.
  void Identified();
  // A driver call failed with an input/output error. The identified machine is searched for; a device
  // that never identified itself is let go of; inside a search only the device being asked is gone.
  void Lost();
  // Starts a search for the machine that identified itself; false (and nothing changes) without one.
  bool SearchBegins();
  // A search pass opened a device and asks it who it is.
  void Asking();
  // The device asked is not the machine; the search goes on.
  void PassedOver();
  // The device asked is the machine: online again, unless its link failed while it was taken back.
  void FoundAgain();
  // The search ends without the machine: by the select button or by the operation's cancel.
  void GivenUp();
  // The device in hand is closed. A search goes on: it opens the devices it asks by itself.
  void Closed();
  // The port was cycled outside a search: the bridge chip's bytes are gone.
  void PortCycled();

 private:
  LinkState state_ = LinkState::NoMachine;
  int32_t session_ = 0;
  int32_t searches_ = 0;
};

}  // namespace lumark
