#pragma once

#include <optional>
#include <span>
#include <string>

namespace lumark {

// What the start-up reads to tell whether a window can be shown at all.
struct DisplayEnvironment {
  const char* qpaPlatform = nullptr;     // QT_QPA_PLATFORM
  const char* x11Display = nullptr;      // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
};

DisplayEnvironment DisplayEnvironmentOfProcess();

// Without a graphical session Qt aborts with a text about plugins that tells an operator nothing;
// the program says instead what it needs and how to start it. Nothing when a window can be tried:
// a display is named, or another Qt platform (offscreen, vnc, …) is asked for in the environment or
// with -platform among the arguments.
std::optional<std::string> NoDisplayText(const DisplayEnvironment& environment,
                                         std::span<const std::string> arguments);

}  // namespace lumark
