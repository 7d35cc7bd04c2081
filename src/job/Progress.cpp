#include "job/Progress.h"

#include <cmath>
#include <numeric>

#include "core/MainTick.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/Rounding.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"

namespace lumark {

namespace {

constexpr int32_t kLongestSampleMs = 120000;  // a longer gap (a pause) counts as two minutes
constexpr int32_t kShortestSampleMs = 1000;
constexpr double kEstimateAfterMs = 10000;
constexpr char kComplete[] = " 100%";  // what the bar prints when everything is done

// h : m : s, each number with its leading blank.
std::string Clock(double hours, double minutes, double seconds) {
  return NumStr(hours) + " :" + NumStr(minutes) + " :" + NumStr(seconds);
}

}  // namespace

void Progress::Restart(int32_t total) {
  State& s = p_.state;
  s.ProgressTotal = total;
  sampleTick_ = p_.platform.Tick();
  sampleBase_ = 0;
  s.ProgressDone = 0;
  sampleMs_.fill(0);
  sampleUnits_.fill(0);
  s.StatusLine.clear();
  s.ElapsedMs = 0;
  p_.window.progress = {};
}

// Needs a total above zero, which Refresh checks first. With a width of 200 and 100 of 400 units
// done, the bar is 50 wide and the text reads 25%.
void Progress::DrawBar() {
  const State& s = p_.state;
  ProgressBox& box = p_.window.progress;
  const int width = p_.window(ControlName::PROC).width;
  box.barWidth = RoundToInt32(s.ProgressDone * width / s.ProgressTotal);
  box.text = NumStr(std::floor(s.ProgressDone * 100 / s.ProgressTotal)) + "%";
  box.textX = width / 2 - 10;
}

bool Progress::RemainingSeconds(double& seconds) const {
  const State& s = p_.state;
  const double sumMs = std::accumulate(sampleMs_.begin(), sampleMs_.end(), 0.0);
  const double sumUnits = std::accumulate(sampleUnits_.begin(), sampleUnits_.end(), 0.0);
  // Without units or time in the samples there is no speed to divide by.
  if (sumUnits == 0 || sumMs == 0 || s.ElapsedMs < kEstimateAfterMs) return false;
  // 300 units in 60000 ms make 0.005 units per ms, so 600 units left take 120 seconds.
  seconds = RoundHalfEven((s.ProgressTotal - s.ProgressDone) / (sumUnits / sumMs) / 1000);
  return true;
}

void Progress::Start(int32_t units) {
  // With no units the previous total and counts stay as they are.
  if (units > 0) Restart(units);
  Refresh();
}

void Progress::StoodStill(int32_t ms) {
  if (ms > 0) sampleTick_ += ms;
}

void Progress::ShowTheCount() {
  if (p_.state.ProgressTotal > 0) DrawBar();
}

void Progress::Refresh() {
  State& s = p_.state;
  if (s.ProgressTotal <= 0) return;
  // Time before the first finished unit does not add up: each refresh starts again from zero.
  if (s.ProgressDone == 0) s.ElapsedMs = 0;
  if (s.ProgressDone > s.ProgressTotal) s.ProgressDone = s.ProgressTotal;
  // The last unit shows at once: the bar would otherwise keep what it showed up to a second before
  // the end, and nothing draws it again after the task.
  if (s.ProgressDone == s.ProgressTotal && p_.window.progress.text != kComplete) DrawBar();

  const int32_t now = p_.platform.Tick();
  int32_t dt = ElapsedMs(now, sampleTick_);
  if (dt > kLongestSampleMs) dt = kLongestSampleMs;
  // sampleTick_ stays put here, so short gaps add up until a full second has passed.
  if (dt < kShortestSampleMs) return;
  sampleTick_ = now;
  s.ElapsedMs += dt;

  const double elapsed = s.ElapsedMs;
  // 3725000 ms gives 1 hour, 2 minutes and 5 seconds.
  s.StatusLine = "Время:" + Clock(std::floor(elapsed / 3600000), std::fmod(std::floor(elapsed / 60000), 60),
                                  std::fmod(RoundHalfEven(elapsed / 1000), 60));
  DrawBar();
  p_.tick.Main();

  sampleMs_[static_cast<std::size_t>(sampleIndex_)] = dt;
  // Only the units finished since the last sample are stored, matching the time in the same slot.
  sampleUnits_[static_cast<std::size_t>(sampleIndex_)] = s.ProgressDone - sampleBase_;
  sampleIndex_ = (sampleIndex_ + 1) % kSamples;
  sampleBase_ = s.ProgressDone;

  double remaining = 0;
  if (!RemainingSeconds(remaining)) return;
  s.StatusLine +=
      "\r\nОсталось:" + Clock(std::floor(remaining / 3600), std::fmod(std::floor(remaining / 60), 60),
                              std::fmod(remaining, 60));
}

}  // namespace lumark
