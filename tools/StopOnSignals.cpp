/*
 * A thread of its own sleeps until a signal arrives or the destructor wakes it, and turns the
 * signal into a stop flag and its number.
 */
#include "tools/StopOnSignals.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace lumark::tool {

StopOnSignals::StopOnSignals() : done_(::eventfd(0, EFD_CLOEXEC)) {
  if (!done_) throw std::system_error(errno, std::generic_category(), "eventfd");
  watcher_ = std::thread([this] { Watch(); });
}

StopOnSignals::~StopOnSignals() {
  const uint64_t one = 1;
  // Makes done_ readable and so ends the unlimited poll; with no signal taken, join() would
  // otherwise wait forever.
  [[maybe_unused]] const ssize_t written = ::write(done_.get(), &one, sizeof one);
  watcher_.join();
}

void StopOnSignals::Watch() {
  pollfd watched[] = {{signals_.ReadEnd(), POLLIN, 0}, {done_.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((watched[0].revents & POLLIN) != 0) {
      // Number before flag: whoever sees the stop set can already read which signal caused it.
      signal_.store(signals_.Take());
      stop_.store(true);
      return;
    }
    if (watched[1].revents != 0) return;
  }
}

}  // namespace lumark::tool
