#include "picture/PictureLoader.h"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "core/Program.h"
#include "core/Rounding.h"
#include "core/Ticks.h"
#include "picture/Bmp.h"
#include "picture/Halftone.h"
#include "picture/PictureFile.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int32_t kKeepAliveMs = 1000;

// The map as it stood before a load, put back when the new one cannot be held in memory.
struct DotMap {
  int32_t W;
  int32_t H;
  std::vector<uint8_t> Tones;
  std::vector<uint8_t> Pending;
};

}  // namespace

void PictureLoader::LoadPic() {
  // A load would end the job and take the machine and the map from under it: a request that came
  // before the job began waits for its end.
  if (loading_ || p_.run.Running()) return;
  loading_ = true;
  struct EndOfLoad {
    bool& loading;
    ~EndOfLoad() { loading = false; }
  } endOfLoad{loading_};

  State& s = p_.state;
  const std::string path = std::exchange(s.PicturePath, std::string());
  p_.machines.USB_Close();
  p_.settings.Conf_save();

  Control& lp = p_.window(N::Lp);
  lp.width = 1;
  lp.height = 1;
  p_.platform.Yield();

  if (path.empty()) return;
  if (!p_.platform.OpenPicture(path)) return Refuse();

  const std::filesystem::path folder = p_.platform.ProgramFolder();
  const std::string temporary = TemporaryPicturePath(folder);
  std::string readPath = path;
  if (!ReadAsBitmap(path)) {
    // Reading an older temporary picture instead would load the wrong picture.
    if (!p_.platform.SavePictureAsBmp(temporary)) return Refuse();
    readPath = temporary;
  }
  // The file is read as a bitmap from here on; the decoded picture would only hold memory through the
  // conversion (the sketch box stands at one pixel meanwhile).
  p_.platform.ClearPicture();

  p_.en(kFalse);
  s.Qualy = 1;
  s.MemPath = MemPathFor(folder, p_.platform.Now());
  p_.run.EndJobInMemory();  // the job's file stays on the restore list

  PictureFileBytes file = ReadPictureFile(readPath);
  if (readPath == temporary) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  if (file.outcome != PictureFileBytes::Outcome::Read) return Refuse();

  const BmpHeader header = ReadBmpHeader(file.bytes);
  if (header.verdict == BmpVerdict::WrongFileSize) {
    p_.platform.ClearPicture();
    p_.en(kTrue);
    return;
  }
  if (header.verdict != BmpVerdict::Readable) return Refuse();

  s.StatusLine = "Загрузка изображения";
  if (!Convert(std::move(file.bytes), header)) return Refuse();

  p_.carriage.SetPoint(RoundToInt32(s.W / 2.0), 0);
  p_.autosave.ResetMemG();
  p_.sketch.Form_Resize();
  p_.tick.Main();
  p_.window(N::Can).enabled = false;
  ShowSketch();
}

bool PictureLoader::Convert(std::vector<uint8_t> file, const BmpHeader& header) {
  State& s = p_.state;
  const int32_t W = header.width;
  const int32_t H = header.height;
  const std::size_t dots = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  DotMap previous{s.W, s.H, std::move(s.Tones), std::move(s.Pending)};
  try {
    // The map of the new size stands empty while the picture converts, so that everything that runs
    // meanwhile sees arrays that fit W and H.
    s.W = W;
    s.H = H;
    s.Tones.assign(dots + 1, 0);
    s.Pending.assign(dots + 1, 0);

    std::vector<uint8_t> map(dots + 1, 0);
    DecodeBmpTones(file, header, map, [this] { KeepWindowAlive(); });
    file = {};

    p_.progress.Schet(static_cast<int32_t>(dots));
    p_.progress.Schet(0);
    Halftone(map, W, H, [this](int64_t seedsDone) {
      p_.state.ProgressDone = static_cast<double>(seedsDone);
      p_.progress.Schet(0);
    });

    s.W = W;
    s.H = H;
    s.Tones = std::move(map);
    s.Pending.assign(dots + 1, 0);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  s.W = previous.W;
  s.H = previous.H;
  s.Tones = std::move(previous.Tones);
  s.Pending = std::move(previous.Pending);
  return false;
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
  p_.en(kTrue);
}

void PictureLoader::Refuse() {
  State& s = p_.state;
  p_.platform.ClearPicture();
  s.StatusLine = "Ошибка";
  p_.message.Msg("Лумарк не может открыть данный файл", "Ошибка", kOk, icon::kError);
  p_.en(kTrue);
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
