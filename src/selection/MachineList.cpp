#include "selection/MachineList.h"

#include <initializer_list>

#include "core/MainTick.h"
#include "core/MessageWindow.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "job/Autosave.h"
#include "job/DotStrike.h"
#include "link/LinkStatus.h"
#include "link/MessageDecoder.h"
#include "link/OutputBuffer.h"
#include "link/SetupExchange.h"
#include "link/UsbDriver.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "machine/MachineUnits.h"
#include "settings/Settings.h"

namespace lumark {

namespace {

using N = ControlName;

// Identification traffic, the status requests with it, must fail fast on a device that takes nothing:
// the scan goes on to the next.
constexpr int32_t kIdentifyTimeWait = 5;
constexpr int32_t kIdentifyReplyMs = 5;
constexpr int kScanAttempts = 6;
constexpr int kOpenAttempts = 4;
constexpr uint8_t kNoNumber = 255;
// How long a job let go of waits for the machine to answer, as the end of a job does.
constexpr int32_t kLastAnswerMs = 20000;

constexpr uint8_t kFirmwareOutdated = 1;
constexpr uint8_t kReady120 = 2;

constexpr char kNoMachines[] = "Нет станков";

// The state text of a device that did not open, by the status of its open.
std::string OpenFailureText(uint8_t status) {
  if (status == kFtBusy) return "Занят";
  if (status == kFtIoError) return "Ошибка связи";
  return "Ошибка связи" + NumStr(static_cast<double>(status));
}

}  // namespace

void MachineList::QueueIdentification() {
  p_.out.SendBytes({242, 241, 247, 243, 243, 244, 240}, kIdentifyTimeWait);
}

void MachineList::RefDev(Connect connect) {
  State& s = p_.state;
  if (s.LinkCode == link_code::kOnline) return;
  if (s.Link.Searching()) {
    p_.message.Msg("Идёт процесс востановления связи", kMainCaptionTitle, kOk, icon::kWarning);
    return;
  }

  Control& list = p_.window(N::StanList);
  list.items.clear();
  list.listIndex = -1;
  s.DevIndexList.Fill(-1);
  s.DevStateList.Fill(-1);
  int rows = 0;

  for (int32_t i = 0; i < kDeviceIndices; ++i) {
    if (!p_.usb.Available()) {
      DriverMissing();
      return;
    }
    const FtStatus openStatus = p_.usb.FT_Open(i, &s.DevHandle);
    StoreStatus(s, openStatus);
    const uint8_t opened = LinkCodeOf(openStatus);
    p_.usb.FT_ResetDevice(s.DevHandle);
    std::string stateText;
    if (opened == link_code::kOnline) {
      stateText = Identify(rows, i);
      p_.usb.FT_Close(s.DevHandle);
    } else if (opened != kFtDeviceNotFound) {
      stateText = OpenFailureText(opened);
    }
    // Whether the device is listed is its open's business: a failure later in the identification
    // must neither hide it nor give its row's entries to the next device.
    if (opened != kFtDeviceNotFound) {
      list.items.push_back(NumStr(static_cast<double>(i + 1)) + " - " + stateText);
      ++rows;
    }
    s.Link.Closed();
    s.LinkCode = link_code::kNoMachine;
  }

  if (connect == Connect::TheOnlyOne && !ConnectAutomatically(rows)) return;

  if (list.items.empty()) {
    list.items.push_back(kNoMachines);
    list.enabled = false;
    return;
  }
  list.enabled = true;
  list.listIndex = 0;
}

std::string MachineList::Identify(int row, int32_t index) {
  State& s = p_.state;
  std::string text = "Неопознан";
  for (int attempt = 0; attempt < kScanAttempts; ++attempt) {
    QueueIdentification();
    p_.out.Flush(kIdentifyTimeWait);
    const uint8_t code = p_.setup.Stan_Get_Setup(kIdentifyReplyMs, kIdentifyTimeWait);
    if (code == kFirmwareOutdated) text = "Необходима перепрошивка!";
    if (code <= kFirmwareOutdated) continue;

    text = code == kReady120 ? "Готов 120 dpi" : "Готов 125 dpi";
    s.DevIndexList[row] = index;
    s.DevStateList[row] = 1;
    if (s.EchoNo == kNoNumber) {
      // Switched on since it last had a number: release it and switch its drives off.
      p_.out.SendBytes({96, 97, 0, 0, 0, 0}, OutputBuffer::kTimeWait);
      p_.out.Flush(OutputBuffer::kTimeWait);
    } else {
      text += " (позиция!)";
    }
    break;
  }
  return text;
}

bool MachineList::ConnectAutomatically(int rows) {
  State& s = p_.state;
  if (rows == 0) {
    s.LinkCode = link_code::kNoDevice;
    return true;
  }
  if (rows == 1) {
    // The one listed device is opened under its own index, which need not be 0. One that is not a
    // ready machine is not opened at all: the panel shows the operator what it is.
    if (s.DevStateList[0] == 1) {
      USB_Open(s.DevIndexList[0]);
    } else {
      p_.window(N::ConMenu).visible = true;
    }
    return true;
  }
  p_.window(N::ConMenu).visible = true;
  if (s.LinkCode == link_code::kNoMachine) {
    p_.message.Msg("Подключенно несколько устройств. Выберите станок.", kMainCaptionTitle, kOk,
                   icon::kInformation);
    return false;
  }
  return true;
}

void MachineList::DriverMissing() {
  p_.window.form.visible = false;
  p_.platform.SystemErrorBox(p_.window.form.caption,
                             "Драйвер станка не установлен!\r"
                             "Вставте CD-диск Лумарк. Подключите через USB порт станок и включите. \r"
                             "При запросе на установку нового оборудования, укажите автоматический поиск "
                             "драйверов.");
  p_.platform.EndProgram();
}

void MachineList::RefList_Click() {
  RefDev(Connect::No);
}

void MachineList::SellB_Click() {
  switch (p_.operation.Decide(OperatorAction::Select)) {
    case Verdict::GiveUpTheSearch:
      p_.state.Link.GivenUp();  // the search sees it and ends
      return;
    case Verdict::LetGo:
      USB_Close();
      RefList_Click();
      return;
    case Verdict::Open:
      OpenSelected();
      return;
    default:
      return;  // refused, and the operator told why
  }
}

void MachineList::OpenSelected() {
  State& s = p_.state;
  const int selected = p_.window(N::StanList).listIndex;
  if (selected < s.DevStateList.kFirst || selected > s.DevStateList.kLast) return;
  if (s.DevStateList[selected] != 1) return;
  USB_Open(s.DevIndexList[selected]);
  if (p_.operation.Now().link == LinkSituation::Online) p_.window(N::ConMenu).visible = false;
}

void MachineList::StanList_DblClick() {
  SellB_Click();
  p_.tick.Main();
}

void MachineList::USB_Open(int32_t deviceIndex) {
  State& s = p_.state;
  if (s.LinkCode == link_code::kOnline) return;

  // Whatever was in hand before is forgotten: this device is not known yet.
  s.Link.Opened();
  const FtStatus opened = p_.usb.FT_Open(deviceIndex, &s.DevHandle);
  StoreStatus(s, opened);
  p_.usb.FT_ResetDevice(s.DevHandle);
  // A device that did not open keeps its open's status (busy, no device), which the main tick
  // reports; purging a handle that was never given would only replace it with a meaningless one.
  if (opened != kFtOk) {
    LetGoOfUnidentified(false);
    return;
  }
  StoreStatus(s, p_.usb.FT_Purge(s.DevHandle, 3));
  if (s.LinkCode != link_code::kOnline) {
    LetGoOfUnidentified(true);
    return;
  }

  s.FirmwareCode = 0;
  p_.out.USB_Time(1, -1);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const uint8_t code = p_.setup.Stan_Get_Setup(kIdentifyReplyMs, kIdentifyTimeWait);
    if (code > kFirmwareOutdated) {
      // The machine's resolution becomes the program's.
      p_.window(N::DP).listIndex = code - kReady120;
      p_.settings.Conf_enter();
      s.Link.Identified();
      break;
    }
    QueueIdentification();
    p_.out.Flush(kIdentifyTimeWait);
  }
  if (s.LinkCode == link_code::kOnline && s.Link.Current() == LinkState::Unidentified)
    s.LinkCode = link_code::kNotRecognised;
  // The device stays open: the main tick reports the code and closes it.
  if (s.LinkCode != link_code::kOnline) {
    LetGoOfUnidentified(true);
    return;
  }

  s.LinkStats = {0, 0, 0};
  if (s.EchoNo == kNoNumber) {
    // A machine just switched on takes its carriage to be where the program's cursor is.
    p_.carriage.SetPoint(s.Xcur, s.Ycur);
  } else {
    p_.message.Msg("Координаты положения курсора взяты из станка", kMainCaptionTitle, kOk, icon::kWarning);
    s.Xcur = MachineUnitsToDots(s.MachineX, s.Qualy);
    s.Ycur = MachineUnitsToDots(s.MachineY, s.Qualy);
    p_.carriage.DrawCur(s.Xcur, s.Ycur);
  }
  p_.out.SendBytes({0, 0, 0, 0}, OutputBuffer::kTimeWait);
  p_.commands.RefData(Timings::Now);
  s.MachineNo = static_cast<uint8_t>(deviceIndex);
  p_.setup.Stan_Setup();
}

void MachineList::LetGoOfUnidentified(bool opened) {
  State& s = p_.state;
  // Any other failure leaves the device in hand: the main tick reports it, closes the device and
  // lists the machines again.
  if (s.Link.Current() != LinkState::NoMachine) return;
  // An input/output error before the device identified itself is not reported, and there is no
  // machine to search for: the device is closed rather than left claimed until the program ends,
  // and the list shows what is attached now.
  if (opened) p_.usb.FT_Close(s.DevHandle);
  p_.out.Discard();
  s.LinkCode = link_code::kNoMachine;
  RefList_Click();
}

void MachineList::USB_Close() {
  State& s = p_.state;
  // The machine is let go whatever the link does: a search begun in one of the ticks below, with
  // nobody left to give it up (the window is closing), would never end for a machine that was
  // switched off and on.
  struct Releasing {
    explicit Releasing(bool& f) : flag(f) { flag = true; }
    ~Releasing() { flag = false; }
    bool& flag;
  } releasing(releasing_);
  p_.window(N::Can).enabled = false;  // a running job ends at its next check
  p_.tick.Main();
  // A link search that is asking a device who it is may have opened another machine of the bus:
  // that one is sent nothing, neither the carriage's return nor its drives off. The file then keeps
  // the last dot moved to, as when the link is down.
  const bool perhapsAnotherMachine =
      p_.operation.Weigh(OperatorAction::CloseWindow).verdict == Verdict::LetGoSendingNothing;
  if (s.JobState == 1) {
    // Inside the answer to a resynchronisation request the strikes the machine threw away are
    // still on account as sent: they are taken back first.
    const bool resyncing = p_.decoder.SettleResyncUnderWay();
    // What the machine confirms of what it still holds is recorded before the file is written for
    // the last time, so that a resume does not strike it again.
    p_.strike.SettleBeforeLettingGo(!resyncing, kLastAnswerMs);
    if (!perhapsAnotherMachine) p_.carriage.MoveTo(s.JobStartX, s.JobStartY, Strike::No);
    p_.autosave.Save(Autosave::What::Everything);
    p_.autosave.CloseJobFile();
  }
  if (!perhapsAnotherMachine) {
    p_.commands.Stan_Power_Off();
    p_.out.SendBytes({0, 0, 0, 96, 97, 0}, OutputBuffer::kTimeWait);
    p_.out.Flush(OutputBuffer::kTimeWait);
  }
  p_.usb.FT_Close(s.DevHandle);
  p_.out.Discard();  // what a failed link left queued is not for the next machine opened
  s.Link.Closed();
  s.LinkCode = link_code::kNoMachine;
}

}  // namespace lumark
