#pragma once

#include <QString>

namespace lumark {

// The reason a start cannot go on, in a window of its own until the operator closes it. It stands
// for the program, which shows no other window: a normal window above the others with its own place
// in the task bar, not a dialog of a main window that never came (which window managers may keep
// out of the task bar and behind other windows). Its button, Enter or Escape close it.
void ShowRefusal(const QString& text);

// The window's title, the program's name, and its one button.
inline constexpr char kRefusalTitle[] = "Лумарк";
inline constexpr char kRefusalButton[] = "OK";

}  // namespace lumark
