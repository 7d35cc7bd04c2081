#include "core/WindowPlacing.h"

#include <span>
#include <string>

#include "core/FileSystem.h"
#include "core/Platform.h"
#include "core/State.h"
#include "core/WindowModel.h"

namespace lumark {

namespace {

// Far longer than any window.ini the program writes.
constexpr std::size_t kLongestMemoryFile = 64 * 1024;

}  // namespace

std::filesystem::path WindowPlacing::MemoryPath() const {
  return p_.platform.ProgramFolder() / kWindowMemoryFileName;
}

WindowPlace WindowPlacing::Current() const {
  const FormModel& f = p_.window.form;
  return {f.left, f.top, f.width, f.height};
}

void WindowPlacing::Take(const WindowPlace& place) {
  FormModel& f = p_.window.form;
  f.placed = true;
  f.left = place.left;
  f.top = place.top;
  f.width = place.width;
  f.height = place.height;
}

ScreenRect WindowPlacing::AreaFor(const WindowPlace& place) const {
  return p_.platform.FreeScreenArea({place.left, place.top, place.width, place.height});
}

void WindowPlacing::Load() {
  const auto bytes = ReadRegularFile(MemoryPath(), kLongestMemoryFile);
  const WindowMemory memory = bytes ? ParseWindowMemory(*bytes) : WindowMemory{};
  p_.state.PictureFolder = memory.pictureFolder;
  const FrameMargins& frame = p_.window.form.frame;
  if (memory.place) {
    const ScreenRect area = AreaFor(*memory.place);
    // Without a screen to measure, the window keeps the size it had and the window manager places it.
    if (area.Empty()) {
      p_.window.form.width = memory.place->width;
      p_.window.form.height = memory.place->height;
      return;
    }
    Take(FitInArea(*memory.place, area, frame));
    return;
  }
  const ScreenRect area = p_.platform.FreeScreenArea({});
  if (!area.Empty()) Take(FillArea(area, frame));
}

void WindowPlacing::FrameMeasured(const FrameMargins& frame) {
  FormModel& f = p_.window.form;
  f.frame = frame;
  if (!f.placed) return;
  const ScreenRect area = AreaFor(Current());
  if (!area.Empty()) Take(FitInArea(Current(), area, frame));
}

void WindowPlacing::Moved(int left, int top) {
  FormModel& f = p_.window.form;
  f.left = left;
  f.top = top;
}

void WindowPlacing::Save() {
  WindowMemory memory;
  memory.place = Current();
  memory.pictureFolder = p_.state.PictureFolder;
  const std::string text = WindowMemoryText(memory);
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // The window opens where the window manager puts it when the file cannot be written: no message.
  WriteFileWhole(p_.platform.Files(), MemoryPath(), bytes, 0600);
}

}  // namespace lumark
