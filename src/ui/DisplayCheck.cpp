/*
 * Works out from three environment variables and the program's arguments whether a window can be
 * tried, and words the refusal when it cannot; DisplayEnvironmentOfProcess reads the environment,
 * and NoDisplayText judges only what it is handed.
 */
#include "ui/DisplayCheck.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace lumark {

namespace {

bool Named(const char* value) {
  return value != nullptr && *value != '\0';
}

// Platforms that need no session of their own; xcb and wayland need a display to connect to.
bool NeedsNoDisplay(std::string_view platform) {
  // Prefixes are compared, so "wayland-egl" counts as wayland and needs a display, while
  // "offscreen" does not.
  return !platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland");
}

}  // namespace

DisplayEnvironment DisplayEnvironmentOfProcess() {
  // The pointers lead into the process's own environment, so a later setenv or unsetenv can make
  // them invalid.
  return {std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
}

std::optional<std::string> NoDisplayText(const DisplayEnvironment& environment,
                                         std::span<const std::string> arguments) {
  const bool platformArgument = std::ranges::any_of(arguments, [](const std::string& argument) {
    return argument == "-platform" || argument == "--platform";
  });
  if (platformArgument) return std::nullopt;
  if (Named(environment.qpaPlatform) && NeedsNoDisplay(environment.qpaPlatform)) return std::nullopt;
  if (Named(environment.x11Display) || Named(environment.waylandDisplay)) return std::nullopt;
  return "Лумарку нужен графический сеанс (X11 или Wayland), а ни DISPLAY, ни WAYLAND_DISPLAY не заданы.\n"
         "Запустите программу из рабочего стола; чтобы посмотреть на неё без экрана: xvfb-run -a lumark";
}

}  // namespace lumark
