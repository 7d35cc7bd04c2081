#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumark::desktop {

// The atoms of the drag-and-drop protocol that a source of files uses.
struct XdndAtoms {
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, typeList, actionList,
      actionDescription, actionMove, actionCopy, actionAsk, uriList, targets, stamp;
  static XdndAtoms Of(Display* display);
};

// The window that takes drops under a point of the screen: the first one on the way down from the
// root that says it is drop-aware, the window its messages go to (its proxy, when it names one that
// names itself), and the protocol version it speaks.
struct DropTarget {
  Window window = None;
  Window sendTo = None;
  long version = 0;
};
std::optional<DropTarget> FindDropTarget(Display* display, const XdndAtoms& atoms, int rootX, int rootY);

// What the target answered: whether it takes the drop, and with which action.
struct TargetAnswer {
  bool accepted = false;
  Atom action = None;
};

// A drag of one text/uri-list from a window of this process's own, as a file manager runs it: the
// selection that holds the list, the actions it allows on its window, the messages to the target,
// and every request for the list answered while it waits. Each wait ends by its deadline.
class XdndSource {
 public:
  using Clock = std::chrono::steady_clock;

  XdndSource(Display* display, std::string uriList, std::vector<Atom> allowedActions);

  // Takes the drag's selection with a time of the server's; false when it could not.
  bool OwnTheSelection(Clock::time_point until);
  void Enter(const DropTarget& target, long version);
  void Position(const DropTarget& target, int rootX, int rootY, Atom proposed);
  void Drop(const DropTarget& target);
  void Leave(const DropTarget& target);
  std::optional<TargetAnswer> AwaitStatus(const DropTarget& target, Clock::time_point until);
  std::optional<TargetAnswer> AwaitFinished(const DropTarget& target, Clock::time_point until);

  // The types the target asked the list as, in their order.
  const std::vector<Atom>& Requests() const { return requests_; }
  const XdndAtoms& Atoms() const { return atoms_; }

 private:
  void Send(const DropTarget& target, Atom type, const std::vector<long>& data);
  std::optional<XClientMessageEvent> AwaitMessage(Atom type, Window from, Clock::time_point until);
  // Waits for an event that `wanted` takes, answering data requests meanwhile.
  template <typename Wanted>
  std::optional<XEvent> AwaitEvent(Clock::time_point until, Wanted wanted);
  void AnswerRequest(const XSelectionRequestEvent& request);

  Display* display_;
  XdndAtoms atoms_;
  std::string uriList_;
  Window own_;
  Time time_ = CurrentTime;
  std::vector<Atom> requests_;
};

}  // namespace lumark::desktop
