/*
 * Plays the source's side of an XDND drag over Xlib without moving the pointer: it finds the
 * window that takes drops, owns the drag's selection, sends the messages and waits for the
 * answers. OwnTheSelection must come before Position and Drop, which carry the time it stores.
 * Every wait runs through AwaitEvent, which also serves the target's requests for the data, so the
 * target can read the file list only while a wait is running.
 */
#include "desktop/drag/XdndSource.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace lumark::desktop {

namespace {

struct XFreer {
  void operator()(unsigned char* data) const { XFree(data); }
};

// The first 32-bit value of a window's property of the given type.
std::optional<unsigned long> FirstValueOf(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  // The length 1 counts 32-bit units, so a longer list yields just its first value. An absent
  // property still returns Success, with the type None, which the check below rejects. A window
  // that is gone raises an X error, and Xlib's default handler would end the process.
  const int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format,
                                        &count, &after, &raw);
  const std::unique_ptr<unsigned char, XFreer> data(raw);
  if (status != Success || actualType != type || format != 32 || count < 1) return std::nullopt;
  // Xlib hands 32-bit values as longs.
  return reinterpret_cast<const unsigned long*>(data.get())[0];
}

// The window the target's messages go to: its proxy, when the proxy names itself as one.
Window SendToOf(Display* display, const XdndAtoms& atoms, Window target) {
  const std::optional<unsigned long> proxy = FirstValueOf(display, target, atoms.proxy, XA_WINDOW);
  if (!proxy) return target;
  // A proxy property may outlive its proxy, and the id may by then belong to another window; that
  // one does not name itself, so the messages go to the target.
  const std::optional<unsigned long> itself = FirstValueOf(display, *proxy, atoms.proxy, XA_WINDOW);
  return itself == proxy ? static_cast<Window>(*proxy) : target;
}

void SetAtoms(Display* display, Window window, Atom property, const std::vector<Atom>& atoms) {
  // For format 32 Xlib reads an array of longs, which is what Atom is, also where a long has 64
  // bits.
  XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

}  // namespace

XdndAtoms XdndAtoms::Of(Display* d) {
  // False creates a name the server does not know yet. The values below are matched to the fields
  // by position alone.
  const auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  return {atom("XdndAware"),      atom("XdndProxy"),      atom("XdndEnter"),
          atom("XdndPosition"),   atom("XdndStatus"),     atom("XdndLeave"),
          atom("XdndDrop"),       atom("XdndFinished"),   atom("XdndSelection"),
          atom("XdndTypeList"),   atom("XdndActionList"), atom("XdndActionDescription"),
          atom("XdndActionMove"), atom("XdndActionCopy"), atom("XdndActionAsk"),
          atom("text/uri-list"),  atom("TARGETS"),        atom("LUMARK_XDND_TIME")};
}

// Goes down from the root through the child under the point and stops at the first window with
// XdndAware, so an outer window wins over those inside it.
std::optional<DropTarget> FindDropTarget(Display* display, const XdndAtoms& atoms, int rootX, int rootY) {
  const Window root = DefaultRootWindow(display);
  Window window = root;
  // A window manager's frames and a program's own windows lie a few levels deep at most.
  for (int depth = 0; depth < 32; ++depth) {
    if (const std::optional<unsigned long> version = FirstValueOf(display, window, atoms.aware, XA_ATOM))
      return DropTarget{window, SendToOf(display, atoms, window), static_cast<long>(*version)};
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, root, window, rootX, rootY, &x, &y, &child) || child == None) break;
    window = child;
  }
  return std::nullopt;
}

XdndSource::XdndSource(Display* display, std::string uriList, std::vector<Atom> allowedActions)
    : display_(display), atoms_(XdndAtoms::Of(display)), uriList_(std::move(uriList)) {
  XSetWindowAttributes attributes{};
  // Only property changes need selecting, for OwnTheSelection. Selection requests come without a
  // mask, and messages sent with an empty mask go to the window's creator.
  attributes.event_mask = PropertyChangeMask;
  own_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                       CWEventMask, &attributes);
  // Read by the target when the drag enters it: the types on offer and the actions allowed, with
  // the words a target that asks the operator shows for them.
  SetAtoms(display_, own_, atoms_.typeList, {atoms_.uriList});
  SetAtoms(display_, own_, atoms_.actionList, allowedActions);
  std::string words;
  // Each word ends in a null and stands at its action's place in the list: move and copy give ten
  // bytes, "Move" and "Copy" with a null after each.
  for (const Atom action : allowedActions) {
    words += action == atoms_.actionMove ? "Move" : action == atoms_.actionCopy ? "Copy" : "Other";
    words += '\0';
  }
  XChangeProperty(display_, own_, atoms_.actionDescription, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(words.size()));
}

// Appending zero bytes leaves the property's data as it was but still raises a PropertyNotify,
// whose time then serves for the claim and the later messages.
bool XdndSource::OwnTheSelection(Clock::time_point until) {
  // The server's time comes with the notice of a change to a property of our own.
  XChangeProperty(display_, own_, atoms_.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  const std::optional<XEvent> changed = AwaitEvent(until, [this](const XEvent& event) {
    return event.type == PropertyNotify && event.xproperty.window == own_ &&
           event.xproperty.atom == atoms_.stamp;
  });
  if (!changed) return false;
  time_ = changed->xproperty.time;
  XSetSelectionOwner(display_, atoms_.selection, own_, time_);
  // The server silently ignores a claim with an outdated time, so the owner is asked back.
  return XGetSelectionOwner(display_, atoms_.selection) == own_;
}

// The version fills the top byte of the second value: 5 becomes 0x05000000. Its lowest bit stays
// 0, which tells the target that it need not read XdndTypeList.
void XdndSource::Enter(const DropTarget& target, long version) {
  // One type: the list stands in the message itself.
  Send(target, atoms_.enter,
       {static_cast<long>(own_), version << 24, static_cast<long>(atoms_.uriList), 0, 0});
}

// The point is packed with x in the high 16 bits and y in the low: (300, 200) gives 0x012C00C8.
// The mask keeps a negative y from spilling into x.
void XdndSource::Position(const DropTarget& target, int rootX, int rootY, Atom proposed) {
  Send(target, atoms_.position,
       {static_cast<long>(own_), 0, (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF),
        static_cast<long>(time_), static_cast<long>(proposed)});
}

void XdndSource::Drop(const DropTarget& target) {
  Send(target, atoms_.drop, {static_cast<long>(own_), 0, static_cast<long>(time_), 0, 0});
}

void XdndSource::Leave(const DropTarget& target) {
  Send(target, atoms_.leave, {static_cast<long>(own_), 0, 0, 0, 0});
}

std::optional<TargetAnswer> XdndSource::AwaitStatus(const DropTarget& target, Clock::time_point until) {
  const std::optional<XClientMessageEvent> status = AwaitMessage(atoms_.status, target.window, until);
  if (!status) return std::nullopt;
  return TargetAnswer{(status->data.l[1] & 1) != 0, static_cast<Atom>(status->data.l[4])};
}

// The action stands in the third value here, in the fifth of a status.
std::optional<TargetAnswer> XdndSource::AwaitFinished(const DropTarget& target, Clock::time_point until) {
  const std::optional<XClientMessageEvent> finished = AwaitMessage(atoms_.finished, target.window, until);
  if (!finished) return std::nullopt;
  return TargetAnswer{(finished->data.l[1] & 1) != 0, static_cast<Atom>(finished->data.l[2])};
}

void XdndSource::Send(const DropTarget& target, Atom type, const std::vector<long>& data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display_;
  event.xclient.window = target.window;  // the target's own, also when its proxy takes the message
  event.xclient.message_type = type;
  event.xclient.format = 32;
  // The message holds five longs; values not given stay 0 from the event's initialisation.
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), event.xclient.data.l);
  XSendEvent(display_, target.sendTo, False, NoEventMask, &event);
  XFlush(display_);
}

// Both answers name the target's window in their first value, so a message from another window is
// passed over.
std::optional<XClientMessageEvent> XdndSource::AwaitMessage(Atom type, Window from, Clock::time_point until) {
  const std::optional<XEvent> event = AwaitEvent(until, [&](const XEvent& e) {
    return e.type == ClientMessage && e.xclient.window == own_ && e.xclient.message_type == type &&
           static_cast<Window>(e.xclient.data.l[0]) == from;
  });
  if (!event) return std::nullopt;
  return event->xclient;
}

// Events that are neither wanted nor requests are dropped, so a later wait cannot find them. The
// queue is emptied before the time is checked: an event already there counts even past the
// deadline.
template <typename Wanted>
std::optional<XEvent> XdndSource::AwaitEvent(Clock::time_point until, Wanted wanted) {
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionRequest) {
        AnswerRequest(event.xselectionrequest);
      } else if (wanted(event)) {
        return event;
      }
    }
    // Rounded up, so that 0.3 ms left still polls for 1 ms instead of ending the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    // The result is not needed: after data, a time-out or an interruption alike, the next turn
    // asks XPending and the clock again.
    poll(&connection, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
  }
}

// A refused request is answered too, since the requestor waits for the notice. The data is written
// before the notice goes out, because the notice tells the requestor to read it.
void XdndSource::AnswerRequest(const XSelectionRequestEvent& request) {
  XEvent notify{};
  notify.xselection.type = SelectionNotify;
  notify.xselection.display = display_;
  notify.xselection.requestor = request.requestor;
  notify.xselection.selection = request.selection;
  notify.xselection.target = request.target;
  notify.xselection.time = request.time;
  notify.xselection.property = None;  // refused, unless answered below
  // A requestor of old names no property: the target's name stands for it.
  const Atom property = request.property != None ? request.property : request.target;
  if (request.selection == atoms_.selection && request.owner == own_) {
    // Noted before the type is looked at, so refused types and repeated requests are listed too.
    requests_.push_back(request.target);
    if (request.target == atoms_.uriList) {
      XChangeProperty(display_, request.requestor, property, atoms_.uriList, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uriList_.data()),
                      static_cast<int>(uriList_.size()));
      notify.xselection.property = property;
    } else if (request.target == atoms_.targets) {
      SetAtoms(display_, request.requestor, property, {atoms_.targets, atoms_.uriList});
      notify.xselection.property = property;
    }
  }
  XSendEvent(display_, request.requestor, False, NoEventMask, &notify);
  XFlush(display_);
}

}  // namespace lumark::desktop
