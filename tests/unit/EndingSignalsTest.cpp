#include "core/EndingSignals.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <csignal>

namespace lumark {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// Each ending signal is caught and waits in the pipe; the first of several is told, and the pipe is
// then empty.
TEST(EndingSignals, EachSignalWaitsInThePipeTheFirstOfSeveralIsTold) {
  EndingSignals signals;
  EXPECT_FALSE(Readable(signals.ReadEnd()));
  EXPECT_EQ(signals.Take(), 0);
  for (const int number : EndingSignals::kCaught) {
    SCOPED_TRACE(number);
    std::raise(number);
    EXPECT_TRUE(Readable(signals.ReadEnd()));
    EXPECT_EQ(signals.Take(), number);
    EXPECT_FALSE(Readable(signals.ReadEnd()));
  }
  std::raise(SIGHUP);
  std::raise(SIGTERM);
  EXPECT_EQ(signals.Take(), SIGHUP);
  EXPECT_EQ(signals.Take(), 0);
}

// Once the object is gone the signals are handled as before it.
TEST(EndingSignals, TheHandlingBeforeComesBack) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  std::array<struct sigaction, EndingSignals::kCaught.size()> before{};
  for (std::size_t i = 0; i < EndingSignals::kCaught.size(); ++i)
    sigaction(EndingSignals::kCaught[i], &ignore, &before[i]);
  {
    const EndingSignals signals;
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
  }
  for (std::size_t i = 0; i < EndingSignals::kCaught.size(); ++i) {
    struct sigaction now {};
    sigaction(EndingSignals::kCaught[i], &before[i], &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
}

}  // namespace
}  // namespace lumark
