#pragma once

#include <cstdint>
#include <optional>

namespace lumark {

struct State;
class WindowModel;
class MainTick;
class Carriage;
struct Control;

// The sketch of the dot map and the layout of the sketch area.
class Sketch {
 public:
  // What the sketch is drawn and laid out with.
  struct Parts {
    State& state;
    WindowModel& window;
    MainTick& tick;
    Carriage& carriage;
  };
  explicit Sketch(const Parts& parts) : p_(parts) {}

  // Draws the whole sketch from W, H, Qualy, Tones and Pending.
  void See();
  // Fits the frame Pic and its scroll bars to the window and sets their ranges.
  void Form_Resize();
  void VS_Change();
  void VS_Scroll();
  void HS_Change();
  void HS_Scroll();

  // The operator moved a scroll bar at `now` (a tick): the view stays where it was put for a while.
  void OperatorScrolled(int32_t now);
  // Scrolls the sketch so that the cursor stands inside the frame, unless the operator scrolled in
  // the last few seconds.
  void FollowCarriage(int32_t now);

 private:
  void DrawRows();
  void DrawDoubleDensityRows();
  void ShowRowProgress(int32_t y);
  // Gives a scroll bar the range for a sketch `length` pixels long in a frame `room` pixels long.
  void SetScrollRange(Control& bar, int32_t length, int32_t room);
  // The status label ends inside the window, whose inside may be lower than the column on a low
  // screen: its last line is seen rather than cut off by the window's edge.
  void FitStatusLabel();
  // Moves a scroll bar so that sketch pixel `at` stands well inside a frame `room` pixels long.
  void BringIntoView(Control& bar, int at, int room);

  Parts p_;
  std::optional<int32_t> operatorScrolledAt_;
};

// Colour of the sketch pixel of one dot: 0 (not drawn) for tone 0, grey while its strike is pending,
// blue once struck.
uint32_t DotColour(uint8_t tone, bool pending);

// Colour of the sketch pixel of a 2 x 2 block of a double-density map, from the sum of its tones and
// the sum of its pending tones; 0 when the block is not drawn.
uint32_t BlockColour(int32_t toneSum, int32_t pendingToneSum);

}  // namespace lumark
