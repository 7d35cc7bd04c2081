#pragma once

#include <cstdint>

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

 private:
  void DrawRows();
  void DrawDoubleDensityRows();
  void ShowRowProgress(int32_t y);
  // Gives a scroll bar the range for a sketch `length` pixels long in a frame `room` pixels long.
  void SetScrollRange(Control& bar, int32_t length, int32_t room);

  Parts p_;
};

// Colour of the sketch pixel of one dot: 0 (not drawn) for tone 0, grey while its strike is pending,
// blue once struck.
uint32_t DotColour(uint8_t tone, bool pending);

// Colour of the sketch pixel of a 2 x 2 block of a double-density map, from the sum of its tones and
// the sum of its pending tones; 0 when the block is not drawn.
uint32_t BlockColour(int32_t toneSum, int32_t pendingToneSum);

}  // namespace lumark
