/*
 * Draws the dot map as a picture in the window model and keeps the part of it shown in the frame
 * in step with the two scroll bars. See paints the whole map and then calls Form_Resize, because
 * the new picture size changes the scroll ranges. A bar's value moves the sketch only through
 * VS_Change or HS_Change, so code that sets a value must call the matching handler itself.
 * FollowCarriage moves the bars during a job and holds back after a scroll by the operator.
 */
#include "picture/Sketch.h"

#include <algorithm>

#include "core/MainTick.h"
#include "core/Rounding.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"
#include "machine/Carriage.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int kSketchMargin = 6;       // the sketch's place in its frame at scroll value 0
constexpr int kScrollSlack = 20;       // room left beyond the sketch at the largest scroll value
constexpr int32_t kScrollMax = 32767;  // scroll values are 16-bit
constexpr int kLeastRoom = 50;         // a frame narrower or lower than this is not shown
constexpr int32_t kProgressRows = 100;
// How near the frame's edge the cursor may come before the view follows it: its arms are 7 long.
constexpr int kFollowMargin = 16;
// How long a view the operator scrolled to is left where it is.
constexpr int32_t kOperatorScrollRespiteMs = 5000;

}  // namespace

uint32_t DotColour(uint8_t tone, bool pending) {
  if (tone == 0) return 0;
  return pending ? Rgb(tone, tone, tone) : Rgb(0, 0, tone);
}

// The pending tones are part of toneSum too. A block of sum 200 with 100 still pending gives (100,
// 100, 200), between the grey (200, 200, 200) of a wholly pending block and the blue (0, 0, 200)
// of a struck one. Four full dots sum to 1020 and are capped at 255.
uint32_t BlockColour(int32_t toneSum, int32_t pendingToneSum) {
  if (toneSum == 0 && pendingToneSum <= 0) return 0;
  const auto cap = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return Rgb(cap(pendingToneSum), cap(pendingToneSum), cap(toneSum));
}

void Sketch::See() {
  State& s = p_.state;
  WindowModel& w = p_.window;
  Control& lp = w(N::Lp);
  // The division rounds down, and the 2 extra pixels make up for it: W 5 at Qualy 2 gives width 4,
  // while the blocks fill columns 0 to 2.
  lp.width = s.W / s.Qualy + 2;
  lp.height = s.H / s.Qualy + 2;
  w.sketch.Reset(lp.width, lp.height, 0);
  w.sketch.Refresh();

  s.StatusLine = "Cоздание эскиза";  // its first letter is the Latin C
  w.progress = {};
  if (s.W > 0 && s.H > 0) {
    if (s.Qualy == 2) {
      DrawDoubleDensityRows();
    } else {
      DrawRows();
    }
  }
  w.progress = {};
  s.StatusLine.clear();
  w.sketch.Refresh();

  Form_Resize();
  p_.carriage.DrawCur(s.Xcur, s.Ycur);
  w.sketch.Refresh();
}

// Sets the bar to the share of rows done, 100 pixels for row 300 of 1200 in a box 400 wide, then
// runs the main tick so that it goes on during a long drawing. H must not be 0, which See ensures.
void Sketch::ShowRowProgress(int32_t y) {
  const State& s = p_.state;
  ProgressBox& box = p_.window.progress;
  box.barWidth = RoundToInt32(static_cast<double>(y) / s.H * p_.window(N::PROC).width);
  p_.tick.Main();
}

void Sketch::DrawRows() {
  const State& s = p_.state;
  Bitmap& image = p_.window.sketch;
  const auto W = static_cast<std::size_t>(s.W);
  for (int32_t y = 0; y < s.H; ++y) {
    if (y % kProgressRows == 0) ShowRowProgress(y);
    const std::size_t row = static_cast<std::size_t>(y) * W;
    for (std::size_t x = 0; x < W; ++x) {
      const uint8_t tone = s.Tones[row + x];
      if (tone != 0) image.Set(static_cast<int>(x), y, DotColour(tone, s.Pending[row + x] != 0));
    }
  }
}

void Sketch::DrawDoubleDensityRows() {
  const State& s = p_.state;
  Bitmap& image = p_.window.sketch;
  // A dot of the block outside the map counts with tone 0.
  const auto dot = [&](int32_t x, int32_t y, int32_t& tone, int32_t& pendingTone) {
    if (x >= s.W || y >= s.H) return;
    const std::size_t at =
        static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.W);
    tone += s.Tones[at];
    if (s.Pending[at] != 0) pendingTone += s.Tones[at];
  };
  for (int32_t y = 0; y < s.H; y += 2) {
    if (y % kProgressRows == 0) ShowRowProgress(y);
    for (int32_t x = 0; x < s.W; x += 2) {
      int32_t tone = 0;
      int32_t pendingTone = 0;
      dot(x, y, tone, pendingTone);
      dot(x + 1, y, tone, pendingTone);
      dot(x, y + 1, tone, pendingTone);
      dot(x + 1, y + 1, tone, pendingTone);
      const uint32_t colour = BlockColour(tone, pendingTone);
      if (colour != 0 || tone != 0) image.Set(x / 2, y / 2, colour);
    }
  }
}

void Sketch::SetScrollRange(Control& bar, int32_t length, int32_t room) {
  // A sketch of 500 in a frame of 300 gives a largest value of 220. There the sketch starts at 6 -
  // 220 = -214 and ends at 286, leaving 14 pixels free. The 64-bit sum cannot overflow.
  const int64_t excess = int64_t{length} - room + kScrollSlack;
  int value = bar.value;
  if (excess > 0) {
    bar.max = static_cast<int>(std::min<int64_t>(excess, kScrollMax));
    bar.enabled = true;
    bar.largeChange = std::clamp(room, 1, kScrollMax);
    value = std::min(value, bar.max);
  } else {
    bar.enabled = false;
    value = 0;
  }
  // The bar's change event follows a value that the layout moves.
  if (value != bar.value) {
    bar.value = value;
    if (bar.name == N::VS) VS_Change();
    if (bar.name == N::HS) HS_Change();
  }
}

void Sketch::FitStatusLabel() {
  Control& stt = p_.window(N::Stt);
  const auto table = ControlTable();
  const auto row = std::ranges::find_if(table, [](const ControlRow& r) { return r.name == N::Stt; });
  // The full height is taken from the control table and not from the label, so that a label
  // shortened in a low window grows back in a higher one.
  const int full = row->height / kTwipsPerPixel;
  stt.height = std::clamp(p_.window.form.innerHeight - stt.top - 1, 1, full);
}

void Sketch::Form_Resize() {
  WindowModel& w = p_.window;
  FitStatusLabel();
  Control& pic = w(N::Pic);
  Control& vs = w(N::VS);
  Control& hs = w(N::HS);
  const int innerWidth = w.form.innerWidth;
  const int innerHeight = w.form.innerHeight;
  // Returning here leaves the bars' values and ranges as they were, for the next resize that has
  // room.
  if (innerWidth - pic.left <= kLeastRoom || innerHeight - pic.top <= kLeastRoom) {
    pic.visible = false;
    vs.visible = false;
    hs.visible = false;
    return;
  }
  vs.visible = true;
  hs.visible = true;
  pic.visible = true;

  pic.width = innerWidth - vs.width - pic.left - 1;
  pic.height = innerHeight - hs.height - 1;
  hs.top = pic.height + 1;
  hs.width = pic.width;
  vs.left = pic.left + pic.width + 1;
  vs.height = pic.height;

  const Control& lp = w(N::Lp);
  SetScrollRange(hs, lp.width, pic.width);
  SetScrollRange(vs, lp.height, pic.height);
}

void Sketch::VS_Change() {
  p_.window(N::Lp).top = kSketchMargin - p_.window(N::VS).value;
}

void Sketch::VS_Scroll() {
  VS_Change();
}

void Sketch::HS_Change() {
  p_.window(N::Lp).left = kSketchMargin - p_.window(N::HS).value;
}

void Sketch::HS_Scroll() {
  HS_Change();
}

void Sketch::OperatorScrolled(int32_t now) {
  operatorScrolledAt_ = now;
}

void Sketch::FollowCarriage(int32_t now) {
  // Before the first scroll by the operator there is no time stored and the view follows at once.
  if (operatorScrolledAt_ && ElapsedMs(now, *operatorScrolledAt_) < kOperatorScrollRespiteMs) return;
  WindowModel& w = p_.window;
  const Control& pic = w(N::Pic);
  if (!pic.visible) return;
  // The cursor's centre, where its vertical arm and its horizontal arms meet.
  const int x = w.cursor[2].x1;
  const int y = w.cursor[0].y1;
  BringIntoView(w(N::HS), x, pic.width);
  BringIntoView(w(N::VS), y, pic.height);
}

void Sketch::BringIntoView(Control& bar, int at, int room) {
  // A disabled bar stands at value 0 with the sketch fitting its frame, so there is nothing to
  // follow.
  if (!bar.enabled) return;
  const int shownAt = kSketchMargin - bar.value + at;
  if (shownAt >= kFollowMargin && shownAt < room - kFollowMargin) return;
  // Puts the pixel in the middle of the frame: pixel 400 in a room of 300 gives 400 + 6 - 150 =
  // 256, and it is then shown at 150. Near the sketch's ends the clamp wins and the pixel stays
  // off centre.
  const int value = std::clamp(at + kSketchMargin - room / 2, 0, bar.max);
  if (value == bar.value) return;
  bar.value = value;
  if (bar.name == N::VS) VS_Change();
  if (bar.name == N::HS) HS_Change();
}

}  // namespace lumark
