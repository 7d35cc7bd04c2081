#pragma once

#include <array>
#include <cstdint>

namespace lumark {

class MainTick;
class Platform;
class WindowModel;
struct State;

// The progress bar and the elapsed and remaining time of a long task.
class Progress {
 public:
  // What the bar and the time texts are drawn from and into.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    MainTick& tick;
  };
  explicit Progress(const Parts& parts) : p_(parts) {}

  // Starts a task of that many units (a count of 0 or less starts none), then refreshes.
  void Start(int32_t units);
  // At most once a second the bar, the time texts and one main tick follow; more frequent calls
  // return at once.
  void Refresh();
  // The task stood still this long (a pause): that time counts neither as elapsed nor in the rate,
  // so the remaining time neither runs down during it nor grows after it.
  void StoodStill(int32_t ms);
  // The bar as the count stands now, whenever it was last drawn: a job that ends with strikes
  // taken back shows what is really done.
  void ShowTheCount();

 private:
  void Restart(int32_t total);
  void DrawBar();
  // The remaining time from the rate over the sample rings; false while there is no estimate yet.
  bool RemainingSeconds(double& seconds) const;

  static constexpr int kSamples = 256;

  Parts p_;
  int32_t sampleTick_ = 0;  // the tick of the last counted sample
  double sampleBase_ = 0;   // ProgressDone at the last sample
  std::array<double, kSamples> sampleMs_{};
  std::array<double, kSamples> sampleUnits_{};
  int sampleIndex_ = 0;
};

}  // namespace lumark
