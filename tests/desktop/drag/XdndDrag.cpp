// lumark-xdnd-drag FILE X Y [move|copy|ask]: drags FILE, as a file manager does, onto the window
// under (X, Y) of the screen and drops it there. The drag offers text/uri-list with the file's
// file:// address, allows the actions move and copy (XdndActionList) and proposes the one named
// (move when none is). Standard output says what happened, one line each:
//   target WINDOW version N       the window that takes drops there
//   request TYPE                  the target read the file list as TYPE
//   status accepted|refused ACTION    its answer to the position
//   finished accepted|refused ACTION  its answer to the drop, with the action it took
// Exit status: 0 the drop was finished, 1 bad arguments or no display, 2 no window there that
// takes drops, 3 the target did not answer in time, 4 the target refused the drag (it was left).

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/drag/UriList.h"
#include "desktop/drag/XdndSource.h"
#include "desktop/ping/XDisplay.h"

namespace {

using lumark::desktop::DropTarget;
using lumark::desktop::TargetAnswer;
using lumark::desktop::XDisplay;
using lumark::desktop::XdndSource;

constexpr long kOurVersion = 5;
// The oldest version whose XdndPosition carries a time and an action.
constexpr long kOldestVersion = 3;
// Each answer of the target may be this long in coming: its program may be busy on a loaded machine.
constexpr auto kPatience = std::chrono::seconds(30);

enum Exit { kDone = 0, kBadArguments = 1, kNoTarget = 2, kNoAnswer = 3, kRefused = 4 };

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;  // a window gone meanwhile: its answer does not come, which the time-out reports
}

std::string NameOf(Display* display, Atom atom) {
  if (atom == None) return "None";
  char* name = XGetAtomName(display, atom);
  if (name == nullptr) return "?";
  std::string text = name;
  XFree(name);
  return text;
}

void Report(Display* display, const char* what, const TargetAnswer& answer) {
  std::cout << what << (answer.accepted ? " accepted " : " refused ") << NameOf(display, answer.action)
            << std::endl;
}

std::optional<Atom> ProposedAction(const lumark::desktop::XdndAtoms& atoms, const std::string& name) {
  if (name == "move") return atoms.actionMove;
  if (name == "copy") return atoms.actionCopy;
  if (name == "ask") return atoms.actionAsk;
  return std::nullopt;
}

int Drag(Display* display, const std::string& file, int x, int y, const std::string& proposal) {
  const lumark::desktop::XdndAtoms atoms = lumark::desktop::XdndAtoms::Of(display);
  const std::optional<Atom> proposed = ProposedAction(atoms, proposal);
  if (!proposed) {
    std::cerr << "lumark-xdnd-drag: the action is move, copy or ask, not " << proposal << "\n";
    return kBadArguments;
  }
  const std::optional<DropTarget> target = lumark::desktop::FindDropTarget(display, atoms, x, y);
  if (!target || target->version < kOldestVersion) {
    std::cerr << "lumark-xdnd-drag: no window at " << x << "," << y << " takes drops\n";
    return kNoTarget;
  }
  const long version = std::min(kOurVersion, target->version);
  std::cout << "target 0x" << std::hex << target->window << std::dec << " version " << version << std::endl;

  XdndSource source(display, lumark::desktop::FileUriList(file), {atoms.actionMove, atoms.actionCopy});
  const auto deadline = [] { return XdndSource::Clock::now() + kPatience; };
  if (!source.OwnTheSelection(deadline())) {
    std::cerr << "lumark-xdnd-drag: the drag's selection could not be taken\n";
    return kNoAnswer;
  }
  source.Enter(*target, version);
  source.Position(*target, x, y, *proposed);
  const std::optional<TargetAnswer> status = source.AwaitStatus(*target, deadline());
  if (!status) {
    std::cerr << "lumark-xdnd-drag: no XdndStatus came\n";
    return kNoAnswer;
  }
  Report(display, "status", *status);
  if (!status->accepted) {
    source.Leave(*target);
    return kRefused;
  }
  source.Drop(*target);
  const std::optional<TargetAnswer> finished = source.AwaitFinished(*target, deadline());
  for (const Atom type : source.Requests())
    std::cout << "request " << NameOf(display, type) << std::endl;
  if (!finished) {
    std::cerr << "lumark-xdnd-drag: no XdndFinished came\n";
    return kNoAnswer;
  }
  Report(display, "finished", *finished);
  return kDone;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: lumark-xdnd-drag FILE X Y [move|copy|ask]\n";
    return kBadArguments;
  }
  const XDisplay display(XOpenDisplay(nullptr));
  if (!display) {
    std::cerr << "lumark-xdnd-drag: no display\n";
    return kBadArguments;
  }
  XSetErrorHandler(IgnoreErrors);
  const std::string file = std::filesystem::absolute(argv[1]).string();
  return Drag(display.get(), file, std::atoi(argv[2]), std::atoi(argv[3]), argc == 5 ? argv[4] : "move");
}
