/*
 * Keeps send and return times of pings and echoes, and works out how much of each ping's time the
 * server's echoes can't account for. Sending appends a span and hands out its index, which the
 * answer must bring back to close that span. Summaries and the slow list are computed afresh from
 * the spans, with the caller's end time standing in for a missing return without being stored.
 */
#include "desktop/ping/PingLog.h"

#include <algorithm>
#include <cstdio>

namespace lumark::desktop {

namespace {

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

uint32_t PingLog::PingSent(Clock::time_point at) {
  pings_.push_back({at, std::nullopt});
  return static_cast<uint32_t>(pings_.size() - 1);
}

void PingLog::PingAnswered(uint32_t number, Clock::time_point at) {
  // An unknown number is ignored, and a repeated answer leaves the first time standing.
  if (number < pings_.size() && !pings_[number].back) pings_[number].back = at;
}

uint32_t PingLog::EchoSent(Clock::time_point at) {
  echoes_.push_back({at, std::nullopt});
  return static_cast<uint32_t>(echoes_.size() - 1);
}

void PingLog::EchoCame(uint32_t number, Clock::time_point at) {
  if (number < echoes_.size() && !echoes_[number].back) echoes_[number].back = at;
}

double PingLog::ServerShare(Clock::time_point from, Clock::time_point to, Clock::time_point end) const {
  double longest = 0;
  for (const Span& echo : echoes_) {
    const Clock::time_point back = echo.back.value_or(end);
    // An overlapping echo counts with its whole length: for a ping from 100 to 140 ms, an echo
    // from 90 to 120 gives 30, not 20.
    if (echo.sent <= to && back >= from) longest = std::max(longest, Ms(back - echo.sent));
  }
  return longest;
}

PingLog::Summary PingLog::Summarise(Clock::time_point end) const {
  Summary summary;
  summary.pings = pings_.size();
  std::vector<double> whole, program;
  for (const Span& ping : pings_) {
    const Clock::time_point back = ping.back.value_or(end);
    if (!ping.back) ++summary.unanswered;
    const double ms = Ms(back - ping.sent);
    // An echo can outlast the ping it overlaps, so the difference is held at zero.
    const double share = std::max(0.0, ms - ServerShare(ping.sent, back, end));
    whole.push_back(ms);
    program.push_back(share);
    summary.maxMs = std::max(summary.maxMs, ms);
    // With >=, the latest of equal shares sets worstAtMs, even when every share is zero.
    if (share >= summary.programMaxMs) {
      summary.programMaxMs = share;
      summary.worstAtMs = Ms(ping.sent - start_);
    }
  }
  for (const Span& echo : echoes_)
    summary.serverMaxMs = std::max(summary.serverMaxMs, Ms(echo.back.value_or(end) - echo.sent));
  summary.medianMs = Median(whole);
  summary.programMedianMs = Median(program);
  return summary;
}

std::string PingLog::Line(const Summary& s) {
  char line[256];
  std::snprintf(line, sizeof line,
                "pings=%zu unanswered=%zu max=%.1f median=%.1f server_max=%.1f program_max=%.1f "
                "program_median=%.1f worst_at=%.0f",
                s.pings, s.unanswered, s.maxMs, s.medianMs, s.serverMaxMs, s.programMaxMs, s.programMedianMs,
                s.worstAtMs);
  return line;
}

std::vector<std::string> PingLog::SlowPings(double overMs, Clock::time_point end) const {
  std::vector<std::string> slow;
  for (const Span& ping : pings_) {
    const Clock::time_point back = ping.back.value_or(end);
    const double ms = Ms(back - ping.sent);
    const double server = ServerShare(ping.sent, back, end);
    if (ms - server <= overMs) continue;
    char line[128];
    std::snprintf(line, sizeof line, "at %.0f ms: %.1f ms%s, the server %.1f ms", Ms(ping.sent - start_), ms,
                  ping.back ? "" : " (unanswered)", server);
    slow.emplace_back(line);
  }
  return slow;
}

}  // namespace lumark::desktop
