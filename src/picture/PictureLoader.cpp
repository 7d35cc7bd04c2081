#include "picture/PictureLoader.h"

#include <optional>
#include <string>
#include <utility>

#include "core/MainTick.h"
#include "core/MessageWindow.h"
#include "core/Platform.h"
#include "core/Rounding.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"
#include "job/Autosave.h"
#include "job/EngravingRun.h"
#include "job/Progress.h"
#include "machine/Carriage.h"
#include "picture/DotMapLoad.h"
#include "picture/PictureFile.h"
#include "picture/Sketch.h"
#include "selection/MachineList.h"
#include "settings/Settings.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int32_t kKeepAliveMs = 1000;

// The map as it stood before a load, put back when the new one cannot be held in memory.
struct PreviousMap {
  int32_t W;
  int32_t H;
  std::vector<uint8_t> Tones;
  std::vector<uint8_t> Pending;
};

}  // namespace

// The window's part in the steps of a load: the controls, the status text, the progress and a
// window that stays alive.
class PictureLoader::WindowSteps : public DotMapLoadSteps {
 public:
  explicit WindowSteps(PictureLoader& loader) : l_(loader) {}

  void BitmapReady() override {
    State& s = l_.p_.state;
    l_.p_.state.en(kFalse);
    s.Qualy = 1;
    s.MapChanged();
    s.MemPath = MemPathFor(l_.p_.platform.ProgramFolder(), l_.p_.platform.Now());
  }
  void Decoding(int32_t W, int32_t H) override {
    State& s = l_.p_.state;
    // The map in memory gives way to the new one: its job can no longer go on from memory (its file
    // stays on the restore list).
    l_.p_.run.EndJobInMemory();
    s.StatusLine = "Загрузка изображения";
    // The map of the new size stands empty while the picture converts, so that everything that
    // runs meanwhile sees arrays that fit W and H.
    const std::size_t entries = static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1;
    previous = PreviousMap{s.W, s.H, std::move(s.Tones), std::move(s.Pending)};
    s.W = W;
    s.H = H;
    s.Tones.assign(entries, 0);
    s.Pending.assign(entries, 0);
    s.MapChanged();
  }
  void RowDecoded() override { l_.KeepWindowAlive(); }
  void HalftoneStarts(int64_t dots) override {
    l_.p_.progress.Start(static_cast<int32_t>(dots));
    l_.p_.progress.Refresh();
  }
  void HalftoneProgress(int64_t seedsDone) override {
    l_.p_.state.ProgressDone = static_cast<double>(seedsDone);
    l_.p_.progress.Refresh();
  }

  std::optional<PreviousMap> previous;

 private:
  PictureLoader& l_;
};

void PictureLoader::LoadPic() {
  // A load would take the machine and the map from under an operation: a request that came before
  // it began, or during another load, waits for its end.
  if (p_.operation.Weigh(OperatorAction::Picture).verdict != Verdict::Take) return;
  const RunningOperation::Scope loading = p_.operation.Begin(Operation::PictureLoad);

  State& s = p_.state;
  const std::string path = std::exchange(s.PicturePath, std::string());
  p_.machines.USB_Close();
  p_.settings.Conf_save();

  const Shown before = ShownNow();
  Control& lp = p_.window(N::Lp);
  lp.width = 1;
  lp.height = 1;
  p_.platform.Yield();

  if (path.empty()) return;
  WindowSteps steps(*this);
  DotMapLoad load = LoadDotMap(path, p_.platform, TemporaryPicturePath(p_.platform.ProgramFolder()), steps);
  if (load.verdict != DotMapVerdict::Loaded) {
    if (steps.previous) {
      s.W = steps.previous->W;
      s.H = steps.previous->H;
      s.Tones = std::move(steps.previous->Tones);
      s.Pending = std::move(steps.previous->Pending);
    }
    ShowAgain(before);
  }
  switch (load.verdict) {
    case DotMapVerdict::Loaded:
      break;
    case DotMapVerdict::WrongFileSize:
      p_.state.en(kTrue);
      return;
    case DotMapVerdict::Refused:
    case DotMapVerdict::OutOfMemory:
      return Refuse();
  }

  const std::size_t entries = load.tones.size();
  s.W = load.W;
  s.H = load.H;
  s.Tones = std::move(load.tones);
  s.Pending.assign(entries, 0);
  s.MapChanged();
  p_.carriage.SetPoint(RoundToInt32(s.W / 2.0), 0);
  p_.autosave.ResetMemG();
  p_.sketch.Form_Resize();
  p_.tick.Main();
  p_.window(N::Can).enabled = false;
  ShowSketch();
}

void PictureLoader::ShowSketch() {
  State& s = p_.state;
  Control& lp = p_.window(N::Lp);
  lp.width = s.W / s.Qualy + 2;
  lp.height = s.H / s.Qualy + 2;
  p_.platform.ClearPicture();
  p_.sketch.See();
  p_.sketch.Form_Resize();
  p_.carriage.DrawCur(s.Xcur, s.Ycur);
  p_.window.sketch.Refresh();
  p_.state.en(kTrue);
}

PictureLoader::Shown PictureLoader::ShownNow() const {
  const State& s = p_.state;
  const Control& lp = p_.window(N::Lp);
  return {lp.width,       lp.height,       s.Qualy,     s.MemPath,
          s.ProgressDone, s.ProgressTotal, s.ElapsedMs, p_.window.progress};
}

void PictureLoader::ShowAgain(const Shown& before) {
  State& s = p_.state;
  Control& lp = p_.window(N::Lp);
  lp.width = before.sketchWidth;
  lp.height = before.sketchHeight;
  s.Qualy = before.Qualy;
  s.MemPath = before.MemPath;
  s.ProgressDone = before.ProgressDone;
  s.ProgressTotal = before.ProgressTotal;
  s.ElapsedMs = before.ElapsedMs;
  p_.window.progress = before.progress;
  s.MapChanged();
  p_.sketch.Form_Resize();
  p_.window.sketch.Refresh();
}

void PictureLoader::Refuse() {
  State& s = p_.state;
  p_.platform.ClearPicture();
  s.StatusLine = "Ошибка";
  p_.message.Msg(kPictureRefusal, "Ошибка", kOk, icon::kError);
  p_.state.en(kTrue);
  p_.window(N::Can).enabled = false;
  s.PicturePath.clear();
}

void PictureLoader::KeepWindowAlive() {
  const int32_t now = p_.platform.Tick();
  if (ElapsedMs(now, keepAliveTick_) <= kKeepAliveMs) return;
  keepAliveTick_ = now;
  p_.tick.Main();
}

}  // namespace lumark
