#include "ui/CloseOnSignals.h"

namespace lumark {

CloseOnSignals::CloseOnSignals(QWidget& window)
    : window_(window), notifier_(signals_.ReadEnd(), QSocketNotifier::Read) {
  QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Close(); });
}

void CloseOnSignals::Close() {
  // The close yields while it lets go of the machine; a signal meanwhile must not start another.
  notifier_.setEnabled(false);
  signals_.Take();
  window_.close();
  notifier_.setEnabled(true);
}

}  // namespace lumark
