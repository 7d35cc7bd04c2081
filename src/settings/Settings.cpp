#include "settings/Settings.h"

#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <string>

#include "core/FileSystem.h"
#include "core/MessageWindow.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/Rounding.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "settings/ConfFile.h"
#include "settings/OrderChoice.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr char kConfFileName[] = "conf.ini";
constexpr std::array<const char*, kConfTimeCount> kDefaultTimes = {"5", "12", "2", "3", "2", "6", "20", "6"};
constexpr int kDefaultResolutionItem = 1;  // "125"
constexpr double kMaxMs = 50;
constexpr double kDotsPerMetrePerDpi = 39.36;
constexpr int16_t kEnter = 13;

// The time boxes in the order of their lines in conf.ini: WYZ, WWZ, then WWD(0) to WWD(5).
constexpr std::size_t kStrikeLine = 0;
constexpr std::size_t kReturnLine = 1;
constexpr std::size_t kFirstStepLine = 2;
constexpr std::size_t kStepBoxCount = 6;

int32_t Microseconds(const Control& box) {
  return RoundToInt32(NumVal(box.text) * 1000);
}

// Far more than ten lines ever take; a longer file is no settings file.
constexpr std::size_t kLongestConfFile = 64 * 1024;

// Why the file could not be read, as the operator is told.
std::string ReadFailure(int error) {
  switch (error) {
    case 0:
      return "он слишком велик";
    case ELOOP:
      return "это символическая ссылка";
    case EINVAL:
      return "это не обычный файл";
    case EACCES:
      return "нет доступа";
    default:
      return "он не читается";
  }
}

}  // namespace

std::filesystem::path Settings::ConfPath() const {
  return p_.platform.ProgramFolder() / kConfFileName;
}

Control& Settings::TimeBox(std::size_t line) {
  if (line == kStrikeLine) return p_.window(N::WYZ);
  if (line == kReturnLine) return p_.window(N::WWZ);
  return p_.window(N::WWD, static_cast<int>(line - kFirstStepLine));
}

void Settings::GuardTimeBox(std::size_t line) {
  Control& box = TimeBox(line);
  if (NumVal(box.text) > kMaxMs) {
    box.text = "50";
    p_.platform.Beep();
  }
  if (NumVal(box.text) < 0) {
    box.text = "0";
    p_.platform.Beep();
  }
}

void Settings::SetDefaults() {
  p_.window(N::DP).listIndex = kDefaultResolutionItem;
  for (std::size_t line = 0; line < kConfTimeCount; ++line)
    TimeBox(line).text = kDefaultTimes[line];
  SelectOrder(p_.window, JobOrder::Printer);
}

void Settings::TakeFound(const ConfFound& found) {
  if (found.resolutionItem) p_.window(N::DP).listIndex = *found.resolutionItem;
  if (found.plotter) SelectOrder(p_.window, *found.plotter ? JobOrder::Plotter : JobOrder::Printer);
  for (std::size_t line = 0; line < kConfTimeCount; ++line) {
    if (!found.times[line]) continue;
    TimeBox(line).text = *found.times[line];
    GuardTimeBox(line);
  }
}

void Settings::Conf_load() {
  SetDefaults();
  int error = 0;
  const std::optional<std::string> bytes = ReadRegularFile(ConfPath(), kLongestConfFile, &error);
  if (!bytes && error != ENOENT) {
    // Something else stands where the file should be, or a file the program cannot read: it may
    // hold the operator's settings, so it is left as it is until the operator saves.
    unreadFileKept_ = true;
    p_.message.Msg("Файл настроек " + ConfPath().string() + " не прочитан: " + ReadFailure(error) +
                       ".\rДействуют настройки по умолчанию.\rФайл останется как есть, пока настройки не "
                       "сохранены кнопкой «Применить».",
                   kMainCaptionTitle, kOk, icon::kWarning);
    Conf_enter();
    return;
  }
  if (!bytes) {
    // First start. Should the defaults not be writable either, the operator has already been told
    // so, which matters more than that they are the defaults.
    if (SaveAndApply()) {
      p_.message.Msg("Все настройки сейчас были установлены по умолчанию.", "Первый пуск", kOk,
                     icon::kInformation);
    }
    return;
  }
  TakeFound(ParseConf(*bytes));
  Conf_enter();
}

void Settings::Conf_save() {
  if (unreadFileKept_) {
    Conf_enter();
    return;
  }
  SaveAndApply();
}

bool Settings::SaveAndApply() {
  const bool written = WriteConfFile();
  if (written) {
    writeFailureReported_ = false;
  } else if (!writeFailureReported_) {
    ReportWriteFailure();
  }
  Conf_enter();
  return written;
}

bool Settings::WriteConfFile() {
  ConfSettings settings;
  settings.resolutionItem = p_.window(N::DP).listIndex;
  settings.plotter = OrderSelected(p_.window, JobOrder::Plotter);
  for (std::size_t line = 0; line < kConfTimeCount; ++line)
    settings.timesMs[line] = NumVal(TimeBox(line).text);
  const std::string bytes = ConfFileBytes(settings);
  // A new file takes the old one's place whole, so that a kill or a full disk leaves either.
  return WriteFileWhole(p_.platform.Files(), ConfPath(),
                        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0600);
}

void Settings::ReportWriteFailure() {
  p_.message.Msg("Не удалось записать файл настроек " + ConfPath().string() +
                     "\rНастройки применены, но при следующем запуске будут прежними.",
                 kMainCaptionTitle, kOk, icon::kWarning);
  writeFailureReported_ = true;
}

void Settings::SaveAsked() {
  writeFailureReported_ = false;
  unreadFileKept_ = false;
  Conf_save();
}

void Settings::Conf_enter() {
  State& s = p_.state;
  for (std::size_t i = 0; i < kStepBoxCount; ++i)
    s.StepTimes[i] = Microseconds(TimeBox(kFirstStepLine + i));
  const Control& dp = p_.window(N::DP);
  // With no resolution chosen the one in force stays.
  if (dp.listIndex >= 0 && static_cast<std::size_t>(dp.listIndex) < dp.items.size()) {
    s.MetrPIStan =
        RoundToInt32(NumVal(dp.items[static_cast<std::size_t>(dp.listIndex)]) * kDotsPerMetrePerDpi);
  }
  s.StrikeTimes[0] = Microseconds(TimeBox(kStrikeLine));
  s.StrikeTimes[1] = Microseconds(TimeBox(kReturnLine));
}

void Settings::Appy_Click() {
  SaveAsked();
}

void Settings::DP_Click() {
  Conf_enter();
}

void Settings::WYZ_Change() {
  GuardTimeBox(kStrikeLine);
}

void Settings::WWZ_Change() {
  GuardTimeBox(kReturnLine);
}

void Settings::WWD_Change(int16_t Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= kStepBoxCount) return;
  GuardTimeBox(kFirstStepLine + static_cast<std::size_t>(Index));
}

void Settings::WYZ_KeyDown(int16_t KeyCode, int16_t /*Shift*/) {
  if (KeyCode == kEnter) SaveAsked();
}

void Settings::WWZ_KeyDown(int16_t KeyCode, int16_t /*Shift*/) {
  if (KeyCode == kEnter) SaveAsked();
}

void Settings::WWD_KeyDown(int16_t /*Index*/, int16_t KeyCode, int16_t /*Shift*/) {
  if (KeyCode == kEnter) SaveAsked();
}

}  // namespace lumark
