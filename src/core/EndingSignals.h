#pragma once

#include <array>
#include <csignal>

namespace lumark {

// The signals by which the program is ended from outside: SIGTERM (a shutdown), SIGHUP (a logout,
// the terminal closed) and SIGINT (Ctrl+C in the terminal that started it). While the object lives
// each is caught and its number written, as one byte, to a pipe whose read end the program watches,
// so that it ends by its own steps at a moment of its own choosing. One object at a time.
class EndingSignals {
 public:
  static constexpr std::array<int, 3> kCaught{SIGTERM, SIGHUP, SIGINT};

  // Throws std::system_error when the pipe cannot be made.
  EndingSignals();
  // The signals are handled again as before.
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // Readable once a signal has come.
  int ReadEnd() const { return readEnd_; }
  // The first of the signals waiting in the pipe, which is emptied; 0 when none is waiting.
  int Take();

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::array<struct sigaction, kCaught.size()> before_{};
};

}  // namespace lumark
