// lumark-wm-ping WINDOW: asks the window, as a window manager does (_NET_WM_PING), whether its
// program answers, every 50 ms until standard input ends; beside each ping the X server's own
// round trip is timed with a message to a window of this tool's. Then one line on standard output
// (PingLog::Line, times in ms), and on standard error each ping whose program's share was over
// 100 ms. Exit status: 0 done, 1 bad arguments or no display, 2 a window that takes no pings.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>

#include "desktop/ping/PingLog.h"
#include "desktop/ping/XDisplay.h"

namespace {

using lumark::desktop::PingLog;
using lumark::desktop::XDisplay;
using Clock = PingLog::Clock;

constexpr auto kPingEvery = std::chrono::milliseconds(50);
constexpr auto kEchoEvery = std::chrono::milliseconds(20);
constexpr double kSlowMs = 100;
// Pings are numbered far from those a window manager gives its own, whose answers come to the
// root window too.
constexpr long kFirstNumber = 0x40000000;

struct Atoms {
  Atom protocols, ping, echo;
};

bool TakesPings(Display* display, Window window, Atom ping) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  const std::span<Atom> listed(protocols, static_cast<std::size_t>(count));
  const bool takes = std::find(listed.begin(), listed.end(), ping) != listed.end();
  XFree(protocols);
  return takes;
}

void SendPing(Display* display, Window window, const Atoms& atoms, uint32_t number) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atoms.protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atoms.ping);
  event.xclient.data.l[1] = kFirstNumber + number;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
}

// With no event mask the server hands the message to the client that made the window: this one.
void SendEcho(Display* display, Window own, const Atoms& atoms, uint32_t number) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = own;
  event.xclient.message_type = atoms.echo;
  event.xclient.format = 32;
  event.xclient.data.l[0] = number;
  XSendEvent(display, own, False, NoEventMask, &event);
}

void TakeEvent(const XEvent& event, Window root, Window window, Window own, const Atoms& atoms,
               PingLog& log) {
  if (event.type != ClientMessage) return;
  const XClientMessageEvent& message = event.xclient;
  const auto at = Clock::now();
  if (message.window == own && message.message_type == atoms.echo) {
    log.EchoCame(static_cast<uint32_t>(message.data.l[0]), at);
  } else if (message.window == root && message.message_type == atoms.protocols &&
             static_cast<Atom>(message.data.l[0]) == atoms.ping &&
             static_cast<Window>(message.data.l[2]) == window && message.data.l[1] >= kFirstNumber) {
    log.PingAnswered(static_cast<uint32_t>(message.data.l[1] - kFirstNumber), at);
  }
}

// True while standard input goes on.
bool InputGoesOn() {
  char chunk[256];
  return read(STDIN_FILENO, chunk, sizeof chunk) > 0;
}

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;  // a window gone: its pings stay unanswered, which the summary shows
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: lumark-wm-ping WINDOW (its id, as xdotool prints it)\n";
    return 1;
  }
  const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const XDisplay display(XOpenDisplay(nullptr));
  if (!display || window == 0) {
    std::cerr << "lumark-wm-ping: no display or no window\n";
    return 1;
  }
  Display* d = display.get();
  XSetErrorHandler(IgnoreErrors);
  const Atoms atoms{XInternAtom(d, "WM_PROTOCOLS", False), XInternAtom(d, "_NET_WM_PING", False),
                    XInternAtom(d, "LUMARK_ECHO", False)};
  if (!TakesPings(d, window, atoms.ping)) {
    std::cerr << "lumark-wm-ping: the window does not list _NET_WM_PING in WM_PROTOCOLS\n";
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  // A program answers a ping on the root window, to whoever watches its structure there.
  XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
  XSetWindowAttributes none{};
  const Window own = XCreateWindow(d, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &none);

  const auto start = Clock::now();
  PingLog log(start);
  auto nextPing = start, nextEcho = start;
  for (;;) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      TakeEvent(event, root, window, own, atoms, log);
    }
    const auto now = Clock::now();
    if (now >= nextEcho) {
      SendEcho(d, own, atoms, log.EchoSent(now));
      nextEcho += kEchoEvery;
    }
    if (now >= nextPing) {
      SendPing(d, window, atoms, log.PingSent(now));
      nextPing += kPingEvery;
    }
    XFlush(d);
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(std::min(nextPing, nextEcho) - Clock::now());
    pollfd watched[] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(watched, 2, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if ((watched[1].revents & (POLLIN | POLLHUP)) != 0 && !InputGoesOn()) break;
  }
  const auto end = Clock::now();
  std::cout << PingLog::Line(log.Summarise(end)) << std::endl;
  for (const std::string& slow : log.SlowPings(kSlowMs, end))
    std::cerr << "slow ping " << slow << '\n';
  return 0;
}
