#include "core/MachineLink.h"

namespace lumark {

void MachineLink::Opened() {
  if (Searching()) return;  // the search holds the link; it opens the devices it asks itself
  state_ = LinkState::Unidentified;
}

void MachineLink::Identified() {
  if (state_ == LinkState::Unidentified) state_ = LinkState::Online;
}

void MachineLink::Lost() {
  switch (state_) {
    case LinkState::Online:
      state_ = LinkState::Lost;
      break;
    case LinkState::Unidentified:
      // Nothing is known to search for: the device is let go of, and the list shows what is there.
      state_ = LinkState::NoMachine;
      break;
    case LinkState::Asking:
      state_ = LinkState::Searching;
      break;
    default:
      break;
  }
}

bool MachineLink::SearchBegins() {
  if (state_ != LinkState::Online && state_ != LinkState::Lost) return false;
  state_ = LinkState::Searching;
  // The search cycles the port: what the bridge chip held is gone.
  ++session_;
  ++searches_;
  return true;
}

void MachineLink::Asking() {
  if (state_ == LinkState::Searching) state_ = LinkState::Asking;
}

void MachineLink::PassedOver() {
  if (state_ == LinkState::Asking) state_ = LinkState::Searching;
}

void MachineLink::FoundAgain() {
  if (state_ == LinkState::Asking) state_ = LinkState::Online;
  // Its link failed again while it was being taken back: it is searched for once more.
  if (state_ == LinkState::Searching) state_ = LinkState::Lost;
}

void MachineLink::GivenUp() {
  if (Searching()) state_ = LinkState::NoMachine;
}

void MachineLink::Closed() {
  state_ = Searching() ? LinkState::Searching : LinkState::NoMachine;
}

void MachineLink::PortCycled() {
  ++session_;
}

}  // namespace lumark
