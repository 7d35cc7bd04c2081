#include "selection/LinkRecovery.h"

#include <algorithm>

#include "core/MessageWindow.h"
#include "core/NumberText.h"
#include "core/Platform.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "core/WindowModel.h"
#include "job/DotStrike.h"
#include "link/LinkStatus.h"
#include "link/OutputBuffer.h"
#include "link/SetupExchange.h"
#include "link/UsbDriver.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "machine/MachineUnits.h"
#include "machine/MachineWait.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int32_t kPassPauseMs = 50;
// A pass that took longer (a driver call that hung) counts only this much towards the time shown.
constexpr int32_t kLongestPassMs = 5000;
constexpr int32_t kReplyMs = 50;
constexpr uint8_t kNoNumber = 255;

}  // namespace

std::string LinkRecovery::SearchText(int32_t seconds) {
  return "Производится попытка востановления связи.\rПрошло" + NumStr(static_cast<double>(seconds)) +
         " секунд.";
}

void LinkRecovery::Reconnect() {
  State& s = p_.state;
  WindowModel& w = p_.window;
  ++s.LinkStats[0];
  gaveUpForACancel_ = false;
  foundReset_ = false;
  numberless_.Forget();
  // Only a machine that identified itself can be told by its number.
  if (!s.Link.SearchBegins()) return;

  p_.usb.FT_CyclePort(s.DevHandle);
  p_.usb.FT_Close(s.DevHandle);
  // The port cycle empties the bridge chip's buffers, so what is still queued has lost the bytes it
  // follows on from; a running job takes back the strikes that went with them (see DotStrike).
  p_.out.Discard();
  int32_t noted = p_.platform.Tick();
  s.LinkCode = link_code::kRecovering;

  panelWasVisible_ = w(N::ConMenu).visible;
  w(N::StanList).visible = false;
  w(N::Connect, 0).enabled = false;  // the panel cannot be put away while it searches
  w(N::ConMenu).visible = true;

  // An operation running when the link went (its cancel button enabled) can give the search up.
  const bool cancellable = w(N::Can).enabled;
  int64_t searchedMs = 0;
  for (;;) {
    p_.platform.Sleep(kPassPauseMs);
    s.LinkCode = link_code::kRecovering;
    p_.platform.Yield();
    const int32_t now = p_.platform.Tick();
    const int32_t passMs = ElapsedMs(now, noted);
    noted = now;
    if (!s.Link.Searching()) break;  // the select button gave the search up
    if (cancellable && !w(N::Can).enabled) {
      GiveUpForTheCancel();
      break;
    }
    searchedMs += std::min(passMs, kLongestPassMs);
    w(N::Recontext).caption = SearchText(static_cast<int32_t>(searchedMs / 1000));
    const Pass pass = SearchPass();
    if (pass == Pass::Found) return;
    if (pass == Pass::BackWithoutNumber) {
      EndForALostPosition();
      break;
    }
  }

  w(N::StanList).visible = true;
  w(N::Connect, 0).enabled = true;
  s.Link.GivenUp();
  s.LinkCode = link_code::kNoMachine;
}

void LinkRecovery::GiveUpForTheCancel() {
  p_.state.Link.GivenUp();
  gaveUpForACancel_ = true;
  const bool job = p_.state.JobState == 1;
  p_.message.Msg(job ? kCancelledInTheJob : kCancelled, kMainCaptionTitle, kOk, icon::kWarning);
}

LinkRecovery::Pass LinkRecovery::SearchPass() {
  State& s = p_.state;
  BusSeen seen;
  for (int32_t i = 0; i < kDeviceIndices; ++i) {
    // Given up inside the asking of a device (its write-out yields): no further device is asked.
    if (!s.Link.Searching()) return Pass::NotThere;
    const FtStatus opened = p_.usb.FT_Open(i, &s.DevHandle);
    StoreStatus(s, opened);
    if (opened != kFtDeviceNotFound) ++seen.devices;
    // An index without a device gave no handle to reset or purge.
    if (opened != kFtOk) continue;
    StoreStatus(s, p_.usb.FT_ResetDevice(s.DevHandle));
    StoreStatus(s, p_.usb.FT_Purge(s.DevHandle, 3));
    if (s.LinkCode != link_code::kOnline) {
      p_.usb.FT_Close(s.DevHandle);
      continue;
    }
    s.Link.Asking();
    const uint8_t code = p_.setup.Stan_Get_Setup(kReplyMs);
    if (code > 0 && s.EchoNo == s.MachineNo && s.Link.Searching()) {
      TakeBack(i);
      return Pass::Found;
    }
    if (code > 0 && s.EchoNo == kNoNumber) ++seen.withoutNumber;
    p_.usb.FT_Close(s.DevHandle);
    // What the device was sent and did not take (the rest of an answer to its request to
    // resynchronise) is not for the next one asked, which may be another machine.
    p_.out.Discard();
    s.Link.PassedOver();
  }
  return numberless_.Back(seen) ? Pass::BackWithoutNumber : Pass::NotThere;
}

void LinkRecovery::EndForALostPosition() {
  foundReset_ = true;
  const bool job = p_.state.JobState == 1;
  p_.message.Msg(job ? std::string(DotStrike::kPositionLost) : PositionLostText(kOperationStopped),
                 kMainCaptionTitle, kOk, icon::kWarning);
}

void LinkRecovery::TakeBack(int32_t index) {
  State& s = p_.state;
  WindowModel& w = p_.window;
  p_.out.USB_Time(1, 300);
  p_.message.Hide();  // what was shown while the link was away is over
  // The machine may have come back under another device index, which becomes its number.
  s.MachineNo = static_cast<uint8_t>(index);
  p_.setup.Stan_Setup();
  p_.strike.FoundAgain();
  p_.commands.RefData(Timings::Now);
  // The carriage stands where the machine said in the reply that confirmed its number.
  s.Xcur = MachineUnitsToDots(s.MachineX, s.Qualy);
  s.Ycur = MachineUnitsToDots(s.MachineY, s.Qualy);
  p_.carriage.DrawCur(s.Xcur, s.Ycur);
  s.StatusLine.clear();

  w(N::Connect, 0).enabled = true;
  w(N::StanList).visible = true;
  w(N::ConMenu).visible = panelWasVisible_;
  s.Link.FoundAgain();
}

void LinkRecovery::rrr_Click(int16_t Index) {
  State& s = p_.state;
  switch (Index) {
    case 0:
      p_.usb.FT_CyclePort(s.DevHandle);
      break;
    case 1:
      p_.usb.FT_Close(s.DevHandle);
      p_.usb.FT_Open(0, &s.DevHandle);
      break;
    case 2:
      Reconnect();
      break;
    default:
      break;
  }
}

}  // namespace lumark
