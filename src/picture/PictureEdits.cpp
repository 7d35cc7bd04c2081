/*
 * Handles the picture-editing buttons: turning, inverting and cropping the dot map held in the
 * shared state, plus the crop panel and its margin boxes. Turn, inversion and crop rewrite the
 * tones in place, then mark the map changed and have the sketch redrawn. A job still in memory is
 * ended when the map it belongs to is edited. Crop margins are read from the boxes only when the
 * crop is carried out, so centring merely rewrites their text.
 */
#include "picture/PictureEdits.h"

#include <algorithm>
#include <array>

#include "core/MessageWindow.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "job/Autosave.h"
#include "job/EngravingRun.h"
#include "picture/MapTransforms.h"
#include "picture/PictureFile.h"
#include "picture/Sketch.h"

namespace lumark {

namespace {

using N = ControlName;

// The margin boxes, in the order they are read: top, bottom, left, right.
constexpr int kTop = 0;
constexpr int kBottom = 1;
constexpr int kLeft = 2;
constexpr int kRight = 3;

}  // namespace

void PictureEdits::MapEdited() {
  // Without a job in memory the memory path stays as it is.
  if (!p_.run.JobInMemory()) return;
  p_.run.EndJobInMemory();
  p_.state.MemPath = MemPathFor(p_.platform.ProgramFolder(), p_.platform.Now());
}

void PictureEdits::Rotate_Click(int16_t Index) {
  // Only 0, 1 and 2 are values of Turn, so the cast below needs this check.
  if (Index < 0 || Index > 2) return;
  State& s = p_.state;
  const auto turn = static_cast<Turn>(Index);
  const std::vector<uint8_t> turned = TurnedMap(s.Tones, s.W, s.H, turn);
  std::copy(turned.begin(), turned.end(), s.Tones.begin());
  p_.autosave.ResetMemG();
  // Swapped only after TurnedMap has read the old sides; a half turn keeps them.
  if (turn != Turn::Half) std::swap(s.W, s.H);
  s.MapChanged();
  MapEdited();
  p_.sketch.See();
  p_.sketch.Form_Resize();
}

void PictureEdits::invers_Click() {
  State& s = p_.state;
  if (s.Qualy == 2) {
    p_.message.Msg("Изображение преобразованно в двойной битовый формат. Инверсия не возможна",
                   kMainCaptionTitle, kOk, icon::kError);
    return;
  }
  // Every entry up to and with the spare one at W * H.
  const std::size_t entries = static_cast<std::size_t>(s.W) * static_cast<std::size_t>(s.H) + 1;
  // The smaller count keeps the span inside the vector should it hold fewer entries.
  InvertTones(std::span(s.Tones).first(std::min(entries, s.Tones.size())));
  p_.autosave.ResetMemG();
  s.MapChanged();
  MapEdited();
  p_.sketch.See();
}

void PictureEdits::CropComm_Click() {
  State& s = p_.state;
  std::array<int32_t, 4> margin{};
  for (int i = 0; i < 4; ++i) {
    margin[static_cast<std::size_t>(i)] = MarginDots(p_.window(N::CrText, i).text, s.MetrPIStan);
    // One bad margin ends the crop before anything is changed.
    if (margin[static_cast<std::size_t>(i)] < 0) {
      p_.platform.Beep();
      return;
    }
  }
  // Worked out in 64 bits so large margins cannot overflow; W = 100 with margins 30 and 70 leaves
  // 0 and is refused.
  const int64_t width = int64_t{s.W} - margin[kLeft] - margin[kRight];
  const int64_t height = int64_t{s.H} - margin[kTop] - margin[kBottom];
  if (width <= 0 || height <= 0) {
    p_.message.Msg("Изображение полностью обрежется", kMainCaptionTitle, kOk, icon::kInformation);
    return;
  }
  const std::vector<uint8_t> cropped = CroppedMap(s.Tones, s.W, margin[kLeft], margin[kTop],
                                                  static_cast<int32_t>(width), static_cast<int32_t>(height));
  // Compared before W and H are overwritten; a crop with four zero margins leaves the job in
  // memory alone.
  if (width != s.W || height != s.H) MapEdited();
  s.W = static_cast<int32_t>(width);
  s.H = static_cast<int32_t>(height);
  // The map keeps its length; the entries behind the new W * H are no dot's any more.
  std::copy(cropped.begin(), cropped.end(), s.Tones.begin());
  s.MapChanged();
  p_.sketch.See();
  const std::string zero = "0";
  for (int i = 0; i < 4; ++i)
    p_.window(N::CrText, i).text = zero;
}

// Index 0 evens out top and bottom, 1 left and right: texts 2 and 3 both become 2.5, so the
// picture is centred with the same total margin, up to rounding.
void PictureEdits::center_Click(int16_t Index) {
  if (Index < 0 || Index > 1) return;
  Control& first = p_.window(N::CrText, 2 * Index);
  Control& second = p_.window(N::CrText, 2 * Index + 1);
  const auto mean = static_cast<float>((NumVal(first.text) + NumVal(second.text)) / 2);
  first.text = SingleText(mean);
  second.text = first.text;
}

void PictureEdits::Crop_Click(int16_t Index) {
  Control& panel = p_.window(N::CrpoPan);
  panel.left = 0;
  panel.top = 0;
  panel.visible = Index == 1;
}

}  // namespace lumark
