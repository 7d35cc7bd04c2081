#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumark::desktop {

// The times of the pings sent to a window and of the X server's own echoes sent beside them. A ping
// passes the server twice and the window's program once; an echo the server alone. What a ping took
// beyond the slowest echo that was under way with it is the program's share.
class PingLog {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PingLog(Clock::time_point start) : start_(start) {}

  // Each is numbered in the order sent, from 0.
  uint32_t PingSent(Clock::time_point at);
  void PingAnswered(uint32_t number, Clock::time_point at);
  uint32_t EchoSent(Clock::time_point at);
  void EchoCame(uint32_t number, Clock::time_point at);

  struct Summary {
    std::size_t pings = 0;
    std::size_t unanswered = 0;  // counted as lasting until the end
    double maxMs = 0;            // the longest ping, whole
    double medianMs = 0;
    double serverMaxMs = 0;   // the longest echo
    double programMaxMs = 0;  // the longest ping less the server's share
    double programMedianMs = 0;
    double worstAtMs = 0;  // when the ping of programMaxMs was sent, from the start
  };
  // Whatever is still out lasts until `end`.
  Summary Summarise(Clock::time_point end) const;
  // One line: "pings=… unanswered=… max=… median=… server_max=… program_max=… program_median=…
  // worst_at=…", the times in ms.
  static std::string Line(const Summary& summary);
  // "at 5230 ms: 340.0 ms, the server 10.0 ms" for each ping whose program's share is over `overMs`.
  std::vector<std::string> SlowPings(double overMs, Clock::time_point end) const;

 private:
  struct Span {
    Clock::time_point sent;
    std::optional<Clock::time_point> back;
  };
  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  // The longest echo under way at any moment of [from, to].
  double ServerShare(Clock::time_point from, Clock::time_point to, Clock::time_point end) const;

  Clock::time_point start_;
  std::vector<Span> pings_, echoes_;
};

}  // namespace lumark::desktop
