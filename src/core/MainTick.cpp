#include "core/MainTick.h"

#include <array>
#include <charconv>
#include <string_view>

#include "core/MessageWindow.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/Rounding.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"
#include "job/DotStrike.h"
#include "link/MessageDecoder.h"
#include "link/OutputBuffer.h"
#include "link/UsbDriver.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "picture/PictureLoader.h"
#include "selection/LinkRecovery.h"
#include "selection/MachineList.h"

namespace lumark {

namespace {

using N = ControlName;

// Texts of the link failures that the main tick reports.
std::string FailureText(uint8_t code) {
  switch (code) {
    case link_code::kBusy:
      return "Устройство занято";
    case link_code::kNoDevice:
      return "Станок отсутствует";
    case link_code::kNoData:
      return "Устройство не отвечает";
    case link_code::kProcessorFailure:
      return "Сбой процессора";
    case link_code::kNotRecognised:
      return "Устройство не опознано";
    default:
      return "";
  }
}

// Appends what StrT(value, width) gives, without making a string of its own: the main tick runs
// after every write-out to the machine, so its texts are built in place.
void AppendPadded(std::string& out, int32_t value, std::size_t width) {
  std::array<char, 16> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto length = static_cast<std::size_t>(end - digits.data());
  if (length < width) out.append(width - length, ' ');
  out.append(digits.data(), length);
}

// One line of the status label: dots and the same length in millimetres, each padded to 4 characters.
void AppendDotsAndMillimetres(std::string& out, std::string_view label, int32_t dots, double dotsPerMm,
                              int32_t qualy) {
  const int32_t mm = RoundToInt32(dots / dotsPerMm / qualy);
  out += label;
  AppendPadded(out, dots, 4);
  out += "пик =";
  AppendPadded(out, mm, 4);
  out += "мм";
}

// Sets a caption only when its text changes, so an unchanged label costs a comparison.
void SetCaption(Control& control, const std::string& text) {
  if (control.caption != text) control.caption = text;
}

}  // namespace

void MainTick::Timer_Timer() {
  Main();
}

std::string MainTick::StatusText() const {
  std::string text;
  BuildStatusText(text);
  return text;
}

void MainTick::BuildStatusText(std::string& text) const {
  const State& s = p_.state;
  const double dotsPerMm = s.MetrPIStan / 1000.0;
  text.clear();
  if (s.LinkCode == link_code::kNoMachine) text += "Станок: не выбран";
  if (s.LinkCode == link_code::kOnline) text += "Станок: на связи";
  text += "\rИзображение:\r";
  AppendDotsAndMillimetres(text, "Ширина =", s.W, dotsPerMm, s.Qualy);
  text += '\r';
  AppendDotsAndMillimetres(text, "Высота =", s.H, dotsPerMm, s.Qualy);
  text += "\rПозиция каретки:\r";
  AppendDotsAndMillimetres(text, "X =", s.Xcur, dotsPerMm, s.Qualy);
  text += '\r';
  AppendDotsAndMillimetres(text, "Y =", s.Ycur, dotsPerMm, s.Qualy);
  text += '\r';
  text += s.StatusLine;
}

std::string MainTick::LinkCountersText() const {
  const auto& stats = p_.state.LinkStats;
  std::string text = "Переподключения";
  text += NumStr(static_cast<double>(stats[0]));
  text += "\rОшибка исходящих данных";
  text += NumStr(static_cast<double>(stats[1]));
  text += "\rОшибка входящих данных";
  text += NumStr(static_cast<double>(stats[2]));
  return text;
}

const std::string& MainTick::CurrentLinkCountersText() {
  if (countersText_.empty() || countersFor_ != p_.state.LinkStats) {
    countersFor_ = p_.state.LinkStats;
    countersText_ = LinkCountersText();
  }
  return countersText_;
}

void MainTick::Resynchronised(bool jobsMachine) {
  p_.commands.RefData(Timings::WithNextCommand);
  if (jobsMachine) p_.commands.Stan_Mov_XY(p_.state.TargetX, p_.state.TargetY);
}

void MainTick::Main() {
  State& s = p_.state;
  WindowModel& w = p_.window;

  if (!s.PicturePath.empty() && s.PicturePath != kPicturePattern) p_.loader.LoadPic();

  if (p_.platform.WindowShown()) {
    SetCaption(w(N::CanStatus), CurrentLinkCountersText());
    BuildStatusText(statusText_);
    SetCaption(w(N::Stt), statusText_);
  }

  // Calls made from inside the polling section (a write-out, a wait) only refresh the texts.
  if (tickGuard_ != 0) {
    --tickGuard_;
    p_.platform.Yield();
    return;
  }
  tickGuard_ = 255;

  p_.carriage.DrawCur(s.Xcur, s.Ycur);
  p_.decoder.IncomByte();

  if (s.LinkCode == link_code::kNoMachine) {
    w(N::Can).enabled = false;
    w(N::SellB).caption = "Выбрать";
    s.LinkUp = kFalse;
  }
  if (s.Link.Current() == LinkState::Lost && !p_.machines.Releasing()) SearchFor();
  RefreshListAfterSearchGivenUp();
  if (link_code::Reported(s.LinkCode)) ReportFailure();

  w(N::PasteBuffer).enabled = w(N::OpenFile).enabled && p_.platform.ClipboardHasBitmap();

  tickGuard_ = 0;
  p_.platform.Yield();

  if (p_.platform.WindowShown()) ApplyControlStates();

  if (s.LinkCode != link_code::kOnline) return;
  s.LinkUp = kTrue;
  w(N::SellB).caption = "Отключить";
  KeepIdleMachineBusy();
}

void MainTick::SearchFor() {
  p_.recovery.Reconnect();
  // The list still shows the devices as they were before the link went.
  if (p_.recovery.GaveUpForACancel() || p_.recovery.FoundReset()) listOutdated_ = true;
}

void MainTick::RefreshListAfterSearchGivenUp() {
  const State& s = p_.state;
  // A job still ending asks the machine list nothing: a device listed now would answer its questions.
  if (!listOutdated_ || s.JobState != 0 || s.LinkCode != link_code::kNoMachine) return;
  listOutdated_ = false;
  p_.machines.RefList_Click();
}

void MainTick::ReportFailure() {
  State& s = p_.state;
  p_.message.Msg("Ошибка " + NumStr(static_cast<double>(s.LinkCode)) + "\r" + FailureText(s.LinkCode),
                 kMainCaptionTitle, kOk, icon::kError);
  // A job lets go of the machine in the middle: what the bridge chip still holds is thrown away, so
  // that a machine that comes to strikes nothing unheard, and the strikes it has not confirmed are
  // left to strike.
  if (s.JobState == 1) {
    p_.usb.FT_Purge(s.DevHandle, kPurgeTransmit);
    p_.strike.TakeBackDiscarded(p_.out.Queued());
  }
  p_.usb.FT_Close(s.DevHandle);
  p_.out.Discard();  // what is still queued was meant for the link that failed
  s.Link.Closed();
  s.LinkCode = link_code::kNoMachine;
  p_.machines.RefList_Click();
}

void MainTick::ApplyControlStates() {
  const State& s = p_.state;
  WindowModel& w = p_.window;
  const bool uiEnabled = s.UiEnabled != kFalse;
  const bool linkUp = s.LinkUp != kFalse;
  const int selected = w(N::StanList).listIndex;
  const bool selectedReady = selected >= decltype(s.DevStateList)::kFirst &&
                             selected <= decltype(s.DevStateList)::kLast && s.DevStateList[selected] == 1;

  w(N::DeleteMem).enabled = w(N::File2).listIndex >= 0 && s.JobState == 0;
  w(N::SellB).enabled = linkUp || selectedReady;
  w(N::RefList).enabled = !linkUp;
  w(N::File2).enabled = uiEnabled;
  w(N::SelUdar, 0).enabled = selectedReady && !linkUp;
  w(N::SelUdar, 1).enabled = selectedReady && !linkUp;
  w(N::StanList).enabled = !linkUp;

  struct Group {
    N name;
    int count;
    int first;
  };
  static constexpr Group kFollowUiEnabled[] = {
      {N::Crop, 1, 1},     {N::Command6, 2, 0},  {N::invers, 1, 0},     {N::DP, 1, 0},
      {N::CropComm, 1, 0}, {N::Pos, 9, 0},       {N::TestMotors, 5, 0}, {N::TestTrans, 2, 0},
      {N::Engrave, 2, 0},  {N::Rotate, 3, 0},    {N::OpenFile, 1, 0},   {N::GenTest, 1, 0},
      {N::Ydar, 1, 0},     {N::generator, 1, 0}, {N::Chanel, 1, 0},
  };
  for (const Group& g : kFollowUiEnabled) {
    for (int i = g.first; i < g.first + g.count; ++i)
      w(g.name, i).enabled = uiEnabled;
  }
  w(N::Pic).dropMode = uiEnabled ? 1 : 0;
}

void MainTick::KeepIdleMachineBusy() {
  State& s = p_.state;
  if (idleTrafficHolds_ > 0 || ElapsedMs(p_.platform.Tick(), s.LastTxTick) <= 500) return;
  if (s.MotorsOn == 0) {
    p_.commands.Stan_Power_Off();
    p_.out.SendByte(0, OutputBuffer::kTimeWait);
    p_.out.Flush(OutputBuffer::kTimeWait);
  }
  if (s.MotorsOn == 1) {
    p_.commands.RefData(Timings::Now);
    p_.out.Flush(OutputBuffer::kTimeWait);
  }
}

}  // namespace lumark
