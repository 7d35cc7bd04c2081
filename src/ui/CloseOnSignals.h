#pragma once

#include <QSocketNotifier>
#include <QWidget>

#include "core/EndingSignals.h"

namespace lumark {

// SIGTERM, SIGHUP and SIGINT end the program as the window's close button does: the signal becomes
// the window's close request, taken at the next turn of the event loop, which is inside the yield of
// whatever operation runs. The job stops with its file complete, the settings are saved, the machine
// is let go and the estimates remove their folders, exactly as on a close. A signal that comes while
// the close is under way waits: the close ends the program.
class CloseOnSignals {
 public:
  explicit CloseOnSignals(QWidget& window);
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

 private:
  void Close();

  QWidget& window_;
  EndingSignals signals_;
  QSocketNotifier notifier_;
};

}  // namespace lumark
