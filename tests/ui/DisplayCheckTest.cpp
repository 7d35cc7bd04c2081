/*
 * Feeds NoDisplayText a made-up environment and argument list, so the decision is tested without a
 * real display; a returned text means refusal, an empty optional means the program may start.
 */
#include "ui/DisplayCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumark {
namespace {

// The environment's strings stand in the order platform, X display, Wayland display. Naming xcb or
// wayland still needs a display, while offscreen needs none.
struct DisplayCase {
  const char* what;
  DisplayEnvironment environment;
  std::vector<std::string> arguments;
  bool refused;
};

TEST(DisplayCheck, TheProgramRefusesToStartOnlyWhenNoWindowCanBeShown) {
  const std::vector<DisplayCase> cases{
      {"nothing named", {}, {}, true},
      {"empty names", {"", "", ""}, {}, true},
      {"an X display", {nullptr, ":0", nullptr}, {}, false},
      {"a Wayland display", {nullptr, nullptr, "wayland-0"}, {}, false},
      {"xcb asked for without a display", {"xcb", nullptr, nullptr}, {}, true},
      {"wayland asked for without a display", {"wayland-egl", nullptr, nullptr}, {}, true},
      {"the offscreen platform", {"offscreen", nullptr, nullptr}, {}, false},
      {"a platform on the command line", {}, {"-platform", "vnc"}, false},
      {"a data folder alone", {}, {"--data", "/tmp/x"}, true},
  };
  for (const DisplayCase& c : cases)
    EXPECT_EQ(NoDisplayText(c.environment, c.arguments).has_value(), c.refused) << c.what;
}

TEST(DisplayCheck, TheRefusalSaysWhatIsMissingAndHowToLook) {
  // With no refusal the text becomes empty, so both searches fail instead of an empty optional
  // being read.
  const std::string text = NoDisplayText({}, {}).value_or("");
  EXPECT_NE(text.find("X11 или Wayland"), std::string::npos) << text;
  EXPECT_NE(text.find("xvfb-run"), std::string::npos) << text;
}

}  // namespace
}  // namespace lumark
