#include "job/RestorePanel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Controls.h"
#include "core/MainTick.h"
#include "core/MessageWindow.h"
#include "core/Platform.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "job/Autosave.h"
#include "job/AutosaveReader.h"
#include "job/EngravingRun.h"
#include "link/OutputBuffer.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "machine/OperationBracket.h"
#include "picture/Sketch.h"
#include "selection/MachineList.h"

namespace lumark {

namespace fs = std::filesystem;

namespace {

using N = ControlName;

constexpr char kAutosavePattern[] = "*.mem";
constexpr char kAutosaveExtension[] = ".mem";
constexpr int32_t kPanelStrikeUs = 5000;
// Arrays of a map whose file held none; as large as the map's own would be plus this.
constexpr int64_t kEmptyMapSlack = 1025;

bool IsAutosaveName(const std::string& name) {
  const std::string extension = kAutosaveExtension;
  if (name.size() <= extension.size()) return false;
  return std::equal(extension.rbegin(), extension.rend(), name.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// The open job file as the reader sees it.
class JobFileSource : public AutosaveSource {
 public:
  explicit JobFileSource(const Autosave& autosave) : autosave_(autosave) {}
  int64_t Size() const override { return autosave_.JobFileSize(); }
  bool ReadAt(int64_t offset, std::span<uint8_t> into) const override {
    return autosave_.ReadJobFile(offset, into);
  }

 private:
  const Autosave& autosave_;
};

}  // namespace

void RestorePanel::RefreshFileList() {
  Control& list = p_.window(N::File2);
  list.pattern = kAutosavePattern;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(p_.platform.ProgramFolder(), error), end; !error && it != end;
       it.increment(error)) {
    // Only the folder's own files: a link is never opened as an autosave file.
    std::error_code typeError;
    if (!fs::is_regular_file(it->symlink_status(typeError))) continue;
    std::string name = it->path().filename().string();
    if (IsAutosaveName(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  list.items = std::move(names);
  list.listIndex = -1;
}

void RestorePanel::File2_Click() {
  State& s = p_.state;
  Control& list = p_.window(N::File2);
  const bool selected = list.listIndex >= 0 && list.listIndex < static_cast<int>(list.items.size());
  if (!selected || s.JobState != 0 || s.MemOpen != 0) {
    p_.platform.Beep();
    return;
  }

  const std::string previousPath = s.MemPath;
  const std::string name = list.items[static_cast<std::size_t>(list.listIndex)];
  s.MemPath = (p_.platform.ProgramFolder() / name).string();
  p_.autosave.OpenJobFile();
  AutosaveContents file = ReadAutosave(JobFileSource(p_.autosave));

  if (file.verdict == AutosaveVerdict::Refused) {
    // The file stays as it is, and so does the job in memory; the row is let go so that "Удалить"
    // cannot be taken for deleting it.
    p_.autosave.CloseJobFile();
    s.MemPath = previousPath;
    list.listIndex = -1;
    p_.message.Msg("Файл автосохранения не загружен: " + file.refusal + ".\r" + name, kMainCaptionTitle, kOk,
                   icon::kError);
    return;
  }

  s.DoneCount = file.DoneCount;
  s.W = file.W;
  s.H = file.H;
  s.Xcur = file.Xcur;
  s.Ycur = file.Ycur;
  s.Qualy = file.Qualy;
  const bool usable = file.verdict == AutosaveVerdict::Usable;
  if (usable) {
    p_.run.TakeJobFromFile();
  } else {
    ForgetUnusableFile();
  }

  p_.carriage.SetPoint(s.Xcur, s.Ycur);  // the saved cursor is where the carriage stands
  s.StatusLine = "Загрузка изображения";
  if (s.Qualy == 0) s.Qualy = 1;
  TakeOverMap(file);
  p_.tick.Main();

  if (usable) s.DoneRing = file.lastBlock;
  s.SavedCount = s.DoneCount;
  p_.sketch.See();  // struck dots blue, pending dots grey
  if (usable) p_.autosave.CloseJobFile();
}

void RestorePanel::ForgetUnusableFile() {
  State& s = p_.state;
  p_.run.EndJobInMemory();
  s.Qualy = 1;
  p_.autosave.CloseJobFile();
  std::error_code ignored;
  fs::remove(s.MemPath, ignored);
  s.MemPath.clear();
  RefreshFileList();
  // A map the file did not describe is no map: one whose width or height is 0 stays so, anything
  // else (only its scale was 0) becomes empty.
  if (s.W < 0 || s.H < 0 || static_cast<int64_t>(s.W) * s.H != 0) {
    s.W = 0;
    s.H = 0;
  }
}

void RestorePanel::TakeOverMap(AutosaveContents& file) {
  State& s = p_.state;
  s.MapChanged();
  if (file.verdict == AutosaveVerdict::Usable) {
    s.WorkMap.assign(file.tones.size(), 0);
    s.Tones = std::move(file.tones);
    s.Pending = std::move(file.pending);
    return;
  }
  const auto entries = static_cast<std::size_t>(static_cast<int64_t>(s.W) * s.H + kEmptyMapSlack);
  s.Tones.assign(entries, 0);
  s.Pending.assign(entries, 0);
  s.WorkMap.assign(entries, 0);
  s.DoneCount = std::max(s.DoneCount, 0);
}

void RestorePanel::DeleteMem_Click() {
  State& s = p_.state;
  if (s.MemPath.empty()) return;
  std::error_code error;
  if (!fs::remove(s.MemPath, error)) {
    // The file may not exist yet (nothing was ever saved for this picture) or be write-protected.
    p_.message.Msg("Не удаётся удалить файл автосохранения.", kMainCaptionTitle, kOk, icon::kError);
    return;
  }
  s.MemPath.clear();
  p_.run.EndJobInMemory();
  RefreshFileList();
  s.W = 0;
  s.H = 0;
  s.MapChanged();
  p_.sketch.See();
  Bitmap& sketch = p_.window.sketch;
  sketch.Reset(sketch.width, sketch.height, 0);
  sketch.Refresh();
}

void RestorePanel::Mov_Click(int16_t Index) {
  // The panel's steps align the carriage to the job's start point.
  const RunningOperation::Scope move = p_.operation.Begin(Operation::StartPointMove);
  State& s = p_.state;
  p_.machines.RefDev(Connect::TheOnlyOne);
  if (s.LinkCode != link_code::kOnline) return;
  if (Index >= 0 && Index < 9 && !MachineInStep()) return;
  // Buttons 0..3 step the cursor left, right, up, down; 4..7 step the X offset down and up, then
  // the Y offset.
  struct CursorStep {
    int32_t dx;
    int32_t dy;
  };
  struct OffsetStep {
    int axis;
    int16_t step;
  };
  static constexpr std::array<CursorStep, 4> kCursorSteps{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
  static constexpr std::array<OffsetStep, 4> kOffsetSteps{{{0, -1}, {0, 1}, {1, -1}, {1, 1}}};
  if (Index >= 0 && Index < 4) {
    const CursorStep& c = kCursorSteps[static_cast<std::size_t>(Index)];
    StepCursor(c.dx, c.dy);
  } else if (Index >= 4 && Index < 8) {
    const OffsetStep& o = kOffsetSteps[static_cast<std::size_t>(Index - 4)];
    StepOffset(o.axis, o.step);
  } else if (Index == 8) {
    // The panel's strike time stays the current one until the settings are next applied.
    p_.commands.Stan_Ydar(kPanelStrikeUs, 0);
  } else if (Index == 9) {
    p_.bracket.OFF(Wait::ForTheMachine);
  }
}

bool RestorePanel::MachineInStep() {
  // A running job weighs the machine's answers itself.
  if (p_.state.JobState != 0) return true;
  return p_.bracket.MachineInStep();
}

void RestorePanel::StepCursor(int32_t dx, int32_t dy) {
  State& s = p_.state;
  p_.bracket.ONS();
  if (s.LinkCode != link_code::kOnline) return;
  // The panel is shown, so the move goes at the restore step intervals; a step to a negative
  // coordinate is not made.
  p_.carriage.MoveTo(s.Xcur + dx, s.Ycur + dy, Strike::No);
  p_.out.SendBytes({0, 0, 0}, OutputBuffer::kTimeWait);
  p_.out.Flush(OutputBuffer::kTimeWait);
  p_.carriage.DrawCur(s.Xcur, s.Ycur);
  s.StatusLine = "Перемещение Курсора";
  // The autosave file always holds the cursor the operator has aligned; a running job keeps its own.
  if (!s.MemPath.empty() && s.LinkCode == link_code::kOnline && s.JobState == 0) {
    if (p_.autosave.OpenJobFile()) p_.autosave.Save(Autosave::What::Cursor);
    p_.autosave.CloseJobFile();
  }
}

void RestorePanel::StepOffset(int axis, int16_t step) {
  State& s = p_.state;
  p_.bracket.ONS();
  if (s.LinkCode != link_code::kOnline) return;
  int16_t& offset = s.Offsets[static_cast<std::size_t>(axis)];
  offset = static_cast<int16_t>((offset + step) & 7);  // 0 - 1 gives 7, 7 + 1 gives 0
  s.StatusLine = "Смещение";
  p_.commands.RefData(Timings::Now);
  p_.commands.Stan_Ref_Sm();
}

}  // namespace lumark
