#pragma once

#include <array>
#include <cstdint>

namespace lumark {

class Program;

// The progress bar and the elapsed and remaining time of a long task.
class Progress {
 public:
  explicit Progress(Program& program) : p_(program) {}

  // Starts a task of that many units (a count of 0 or less starts none), then refreshes.
  void Start(int32_t units);
  // At most once a second the bar, the time texts and one main tick follow; more frequent calls
  // return at once.
  void Refresh();

 private:
  void Restart(int32_t total);
  void DrawBar();
  // The remaining time from the rate over the sample rings; false while there is no estimate yet.
  bool RemainingSeconds(double& seconds) const;

  static constexpr int kSamples = 256;

  Program& p_;
  int32_t SampleTick = 0;  // the tick of the last counted sample
  double SampleBase = 0;   // ProgressDone at the last sample
  std::array<double, kSamples> SampleMs{};
  std::array<double, kSamples> SampleUnits{};
  int SampleIndex = 0;
};

}  // namespace lumark
