#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumark {

class Platform;
class WindowModel;

// The program's own non-modal message window: one instance, a second message replaces the first.
class MessageWindow {
 public:
  // What a message is shown with.
  struct Parts {
    Platform& platform;
    WindowModel& window;
  };
  explicit MessageWindow(const Parts& parts) : p_(parts) {}

  // Shows the message and returns at once. A Title of "///" stands for the main window's caption,
  // which the title follows for as long as the message is shown.
  void Msg(std::string Text, std::string_view Title, std::string_view BottonText, uint8_t Ic);
  // Asks the operator and waits for the answer: true for "Да", false for "Нет". The title is taken
  // as Msg takes it.
  bool Ask(std::string_view Text, std::string_view Title);
  // The window's button: hides it.
  void Button_Click();
  void Hide();

 private:
  Parts p_;
};

// Titles and buttons the program's messages share.
inline constexpr char kMainCaptionTitle[] = "///";
inline constexpr char kOk[] = "OK";

namespace icon {
inline constexpr uint8_t kInformation = 0;
inline constexpr uint8_t kWarning = 1;
inline constexpr uint8_t kError = 2;
}  // namespace icon

}  // namespace lumark
