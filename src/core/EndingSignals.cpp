#include "core/EndingSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lumark {

namespace {

// The write end of the pipe, where the handler can find it: a handler is given nothing but the
// signal's number, so this one descriptor is kept outside any object. The handler does nothing but
// write(2) to it, which is safe inside a signal handler; the pipe does not block, so a full one
// (signals enough are waiting already) drops the byte.
volatile std::sig_atomic_t gWriteEnd = -1;

void WriteToThePipe(int number) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

EndingSignals::EndingSignals() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe for the ending signals");
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  gWriteEnd = writeEnd_;
  struct sigaction caught {};
  caught.sa_handler = WriteToThePipe;
  sigemptyset(&caught.sa_mask);
  // The calls a signal interrupts go on; the program looks at the pipe when it is ready to.
  caught.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kCaught.size(); ++i)
    sigaction(kCaught[i], &caught, &before_[i]);
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < kCaught.size(); ++i)
    sigaction(kCaught[i], &before_[i], nullptr);
  gWriteEnd = -1;
  ::close(writeEnd_);
  ::close(readEnd_);
}

int EndingSignals::Take() {
  int first = 0;
  unsigned char chunk[16];
  for (;;) {
    const ssize_t n = ::read(readEnd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return first;
    if (first == 0) first = chunk[0];
  }
}

}  // namespace lumark
