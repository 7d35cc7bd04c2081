#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace lumark::desktop {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
// A connection to an X server, closed with the object (and every window made on it with it).
using XDisplay = std::unique_ptr<Display, DisplayCloser>;

}  // namespace lumark::desktop
