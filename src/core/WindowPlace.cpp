/*
 * Keeps a framed window inside a screen area, and turns its remembered place into key=value text
 * and back. Both fitting functions go through FitAxis once per axis, where the start belongs to
 * the frame but the length to the inside. Parsing knows nothing of the screen, so a place read
 * back still has to be fitted.
 */
#include "core/WindowPlace.h"

#include <algorithm>
#include <charconv>

namespace lumark {

namespace {

constexpr int kLeastSide = 1;
// Beyond any desktop: a number past it is not a place the window ever had.
constexpr int kFarthest = 1'000'000;

// The inside's length and the frame's start along one axis, so that the frame lies in the span.
void FitAxis(int& start, int& length, int before, int after, int spanStart, int spanLength) {
  // The length is settled first because the start depends on the outer size. In a span of 0 to
  // 1000 with margins of 5 and 5, length 1200 becomes 990 and start 300 becomes 0. The inner max
  // keeps the clamp's bounds in order when the frame alone fills the span.
  length = std::clamp(length, kLeastSide, std::max(kLeastSide, spanLength - before - after));
  const int outer = length + before + after;
  start = std::clamp(start, spanStart, std::max(spanStart, spanStart + spanLength - outer));
}

std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is no digit, so the end check refuses "12px"; an
  // empty or overflowing number gives an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < -kFarthest || value > kFarthest) return std::nullopt;
  return value;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

WindowPlace FillArea(const ScreenRect& area, const FrameMargins& frame) {
  WindowPlace place{area.left, area.top, area.width, area.height};
  // The inside starts as large as the whole area; fitting takes the frame's margins off it.
  return FitInArea(place, area, frame);
}

WindowPlace FitInArea(WindowPlace place, const ScreenRect& area, const FrameMargins& frame) {
  FitAxis(place.left, place.width, frame.left, frame.right, area.left, area.width);
  FitAxis(place.top, place.height, frame.top, frame.bottom, area.top, area.height);
  return place;
}

WindowMemory ParseWindowMemory(std::string_view text) {
  WindowMemory memory;
  std::optional<int> left, top, width, height;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = WithoutCarriageReturn(text.substr(0, end));
    // The last line may lack a newline; the min then keeps the removal within the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // The last of repeated keys wins, even when its number is unusable and clears an earlier good
    // one.
    if (key == "left") left = Number(value);
    if (key == "top") top = Number(value);
    if (key == "width") width = Number(value);
    if (key == "height") height = Number(value);
    if (key == "folder") memory.pictureFolder = value;
  }
  if (left && top && width && height && *width >= kLeastSide && *height >= kLeastSide)
    memory.place = WindowPlace{*left, *top, *width, *height};
  return memory;
}

std::string WindowMemoryText(const WindowMemory& memory) {
  std::string text;
  if (const auto& p = memory.place) {
    text += "left=" + std::to_string(p->left) + "\n";
    text += "top=" + std::to_string(p->top) + "\n";
    text += "width=" + std::to_string(p->width) + "\n";
    text += "height=" + std::to_string(p->height) + "\n";
  }
  // A folder whose name breaks the line could not be read back as it was.
  if (!memory.pictureFolder.empty() && memory.pictureFolder.find_first_of("\r\n") == std::string::npos)
    text += "folder=" + memory.pictureFolder + "\n";
  return text;
}

}  // namespace lumark
