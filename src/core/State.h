#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/MachineLink.h"
#include "core/Truth.h"

namespace lumark {

// A list indexed from -1: the machine list's entries follow the selected row of the list box, which
// is -1 when no row is selected.
template <typename T, int Last>
class ListFromMinusOne {
 public:
  T& operator[](int index) { return items_.at(static_cast<std::size_t>(index + 1)); }
  const T& operator[](int index) const { return items_.at(static_cast<std::size_t>(index + 1)); }
  void Fill(T value) { items_.fill(value); }
  static constexpr int kFirst = -1;
  static constexpr int kLast = Last;

 private:
  std::array<T, static_cast<std::size_t>(Last + 2)> items_{};
};

// LinkCode: the number of the last driver status (1 to 49), or the program's own failure codes
// beyond them. What the program does about the link follows MachineLink, not these numbers.
namespace link_code {
inline constexpr uint8_t kOnline = 0;
inline constexpr uint8_t kBusy = 1;
inline constexpr uint8_t kNoDevice = 2;
inline constexpr uint8_t kIoError = 4;
inline constexpr uint8_t kNoData = 50;
inline constexpr uint8_t kProcessorFailure = 51;
inline constexpr uint8_t kNotRecognised = 52;
inline constexpr uint8_t kNoMachine = 100;
// Held while a search waits between its passes, so that nothing is sent to or read from a handle it
// has closed.
inline constexpr uint8_t kRecovering = 110;

// Whether the main tick reports the code with a message. An input/output error is not reported: it
// moves the link's state (MachineLink::Lost) where it is stored.
constexpr bool Reported(uint8_t code) {
  return code >= 1 && code <= 99 && code != kIoError;
}
}  // namespace link_code

// The program state: the one record shared by every procedure, under the names the procedures use.
// 16-bit truth values are kTrue (-1) and kFalse (0); byte flags hold 0 or 1; -1 (255 for EchoNo)
// marks a value that is not on record.
struct State {
  // Dot map and picture. Dot (x, y) is entry x + y * W; both arrays have a spare entry at W * H.
  int32_t W = 1;
  int32_t H = 1;
  std::vector<uint8_t> Tones = std::vector<uint8_t>(2, 0);
  std::vector<uint8_t> Pending = std::vector<uint8_t>(2, 0);
  std::vector<uint8_t> WorkMap = std::vector<uint8_t>(2, 0);
  int32_t Qualy = 1;          // a dot is 2 / Qualy machine units; the sketch shows Qualy x Qualy dots a pixel
  int32_t MetrPIStan = 4920;  // dots per metre: 4723 at 120 dpi, 4920 at 125 dpi
  std::string PicturePath;    // a picture waiting for the main tick; "" or kPicturePattern means none
  std::string MemPath;        // the autosave file of the loaded picture
  std::string PictureFolder;  // of the last picture chosen or dropped: the file dialog opens there
  uint8_t MemOpen = 0;
  // Raised by every change of the map's size, scale, tones or marks, so that what is worked out from
  // the map is worked out again when it has changed rather than whenever it is asked for.
  uint64_t MapRevision = 0;

  // Cursor and carriage.
  int32_t Xcur = 0;
  int32_t Ycur = 0;
  int32_t TargetX = 0;
  int32_t TargetY = 0;
  int32_t SentX = 0;
  int32_t SentY = 0;
  int32_t JobStartX = -1;
  int32_t JobStartY = 0;
  std::array<int16_t, 2> Offsets{};
  int16_t StepMode = 0;  // 0 walk, 1 engrave

  // Machine timing and drives, in microseconds.
  std::array<int32_t, 4> StrikeTimes{};  // strike, return, X step, Y step
  std::array<int32_t, 6> StepTimes{};    // walk X/Y, engrave X/Y, restore X/Y
  std::array<int32_t, 4> SentTimes{};
  uint8_t MotorsOn = 0;

  // Link.
  int32_t DevHandle = 0;
  MachineLink Link;
  uint8_t LinkCode = link_code::kNoMachine;
  int16_t LinkUp = kFalse;
  // Shown on the test panel: reconnections, outgoing-data errors, incoming-data errors.
  std::array<int32_t, 3> LinkStats{};
  int32_t LastTxTick = 0;
  int32_t StallMs = 0;

  // Machine identity, from the identity reply.
  uint8_t FirmwareCode = 0;  // 0 none, 1 needs new firmware, 2 ready 120 dpi, 3 ready 125 dpi
  int32_t MachineX = 0;
  int32_t MachineY = 0;
  uint8_t EchoNo = 0;
  uint8_t MachineNo = 0;

  // Machine list, one entry per row of the list box.
  ListFromMinusOne<int32_t, 15> DevIndexList;
  ListFromMinusOne<int16_t, 15> DevStateList;

  // Engraving job.
  uint8_t JobState = 0;
  int32_t DoneCount = 0;
  int32_t SavedCount = 0;
  std::array<int32_t, 64> DoneRing{};
  double ProgressDone = 0;
  double ProgressTotal = 0;
  double ElapsedMs = 0;

  // Window.
  int16_t UiEnabled = kTrue;
  std::string StatusLine;

  // The only setter of UiEnabled: the main tick applies it to the controls at its next run.
  void en(int16_t d) { UiEnabled = d; }
  // Every procedure that changes the map or its marks calls this once it has.
  void MapChanged() { ++MapRevision; }
};

// The text that the file dialog parks in PicturePath while it is open.
inline constexpr char kPicturePattern[] = "*.bmp;*.jpg;*.gif";

}  // namespace lumark
