/*
 * Messages are shown by filling the message part of the window model, while questions go through
 * the platform's blocking yes/no box and leave that model alone.
 */
#include "core/MessageWindow.h"

#include "core/Platform.h"
#include "core/Utf8.h"
#include "core/WindowModel.h"

namespace lumark {

void MessageWindow::Msg(std::string Text, std::string_view Title, std::string_view BottonText, uint8_t Ic) {
  MessageWindowModel& window = p_.window.message;
  window.titleIsTheCaption = Title == kMainCaptionTitle;
  window.title = window.titleIsTheCaption ? std::string() : std::string(Title);
  p_.platform.Beep();
  // Short texts are pushed down towards the middle of the window.
  if (CharCount(Text) < 40) Text.insert(0, "\r");
  // This counts the text after the first insertion: 39 characters get two returns, 40 to 54 get
  // one, 55 or more none.
  if (CharCount(Text) < 55) Text.insert(0, "\r");
  window.text = std::move(Text);
  window.button = BottonText;
  window.icon = Ic;
  window.visible = true;
  // Goes up even when one message replaces another and visible was already true.
  ++window.shows;
}

bool MessageWindow::Ask(std::string_view Text, std::string_view Title) {
  const std::string title = Title == kMainCaptionTitle ? p_.window.form.caption : std::string(Title);
  p_.platform.Beep();
  return p_.platform.YesNoBox(title, Text);
}

void MessageWindow::Button_Click() {
  Hide();
}

void MessageWindow::Hide() {
  p_.window.message.visible = false;
}

}  // namespace lumark
