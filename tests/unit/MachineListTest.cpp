/*
 * Checks how the program scans devices into the list, opens the selected one and closes it again,
 * by running the real program on a simulated clock. Tests built on MachineHarness talk to
 * simulated machines, so they can check both the bytes sent and what the machine made of them;
 * those built on Harness set the driver's status codes directly. The shared thread is LinkCode:
 * opening leaves a result in it, and the main tick turns a failure into a message and sets the
 * code back to no machine. A test therefore needs a tick, or simulated time, between the action
 * and the checks on messages or buttons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/MachineHarness.h"
#include "support/MachineWire.h"

namespace lumark {
namespace {

using N = ControlName;
using Bytes = std::vector<uint8_t>;
using Items = std::vector<std::string>;
using testing::Harness;
using testing::MachineHarness;
using testing::ProgramEnded;
namespace wire = testing::wire;

// The scan opens its talk with each device with these seven bytes. Their count matters too: one
// test uses it as a buffer size that the sequence fills exactly.
const Bytes kIdentification{242, 241, 247, 243, 243, 244, 240};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A machine that kept its number and carriage position from an earlier connection: the bytes go
// to it straight through the bus's driver, not through the program.
void GiveNumberAndPosition(MachineHarness& h, int index, uint8_t number, uint16_t x, uint16_t y) {
  // This handle is closed again before the program scans, so the program opens the device for
  // itself.
  FtHandle handle = 0;
  ASSERT_EQ(h.driver.FT_Open(index, &handle), kFtOk);
  const Bytes bytes = wire::Bytes({wire::SetX(x), wire::SetY(y), wire::Number(number)});
  uint32_t moved = 0;
  ASSERT_EQ(h.driver.FT_Write(handle, bytes, &moved), kFtOk);
  h.driver.FT_Close(handle);
  // The simulated machine needs time to decode the bytes; without this its number would still be
  // the power-on 255. A failed ASSERT here leaves only this helper, not the calling test.
  h.platform.RunFor(10);
  ASSERT_EQ(h.machine(index).Number(), number);
}

// The list after start-up, selected on its first row, and the machine at `row` connected.
void Select(MachineHarness& h, int row) {
  // The row has to be set before the tick, because the tick enables SellB from the selected row.
  // The list must already have been filled by Form_Load.
  h.window(N::StanList).listIndex = row;
  h.program.tick.Main();
  h.program.Click(N::Connect, 1);
  h.program.Click(N::SellB);
}

TEST(MachineList, NoDeviceListsNoMachinesAndAutoConnectReportsItMissing) {
  MachineHarness h;
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window(N::StanList).items, Items{"Нет станков"});
  EXPECT_FALSE(h.window(N::StanList).enabled);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);

  // With nothing to connect to, RefDev only leaves kNoDevice behind. The message appears, and the
  // code falls back to kNoMachine, once the clock has run.
  h.program.machines.RefDev(Connect::TheOnlyOne);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoDevice);
  h.platform.RunFor(100);
  EXPECT_TRUE(Contains(h.window.message.text, "Ошибка  2\rСтанок отсутствует"));
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(h.window(N::StanList).items, Items{"Нет станков"});
}

// Index 4 is left empty on purpose, so rows and device indices drift apart: the label shows the
// index plus one, and row 4 is device 5, labelled 6.
TEST(MachineList, RowsTellEachDevicesState) {
  MachineHarness h;
  h.AddMachine(0);
  h.AddMachine(1, {.firmware = 54});
  h.AddMachine(2);
  h.bus.SetBusy(2, true);
  h.AddMachine(3, {.firmware = 53});
  h.AddMachine(5);
  // The stall outlasts the scan, so the device opens but gives no answer to identify it by.
  h.bus.Stall(5, 60'000);
  h.AddMachine(6);
  GiveNumberAndPosition(h, 6, 6, 300, 200);

  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window(N::StanList).items,
            (Items{" 1 - Готов 125 dpi", " 2 - Готов 120 dpi", " 3 - Занят", " 4 - Необходима перепрошивка!",
                   " 6 - Неопознан", " 7 - Готов 125 dpi (позиция!)"}));
  EXPECT_TRUE(h.window(N::StanList).enabled);
  EXPECT_EQ(h.window(N::StanList).listIndex, 0);
  // Both tables start at row -1, the list's value for no selection, which must read as no device.
  // Row 5 gives index 6 because index 4 has no machine. Busy, outdated and unidentified rows hold
  // -1 just like the row past the end, so a lookup cannot open them.
  const int32_t indices[] = {-1, 0, 1, -1, -1, -1, 6, -1};
  const int16_t states[] = {-1, 1, 1, -1, -1, -1, 1, -1};
  for (int row = -1; row <= 6; ++row) {
    EXPECT_EQ(h.state.DevIndexList[row], indices[row + 1]) << row;
    EXPECT_EQ(h.state.DevStateList[row], states[row + 1]) << row;
  }
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_FALSE(h.window(N::ConMenu).visible);
}

// A device whose bridge chip takes the identification bytes and then nothing more, because its
// machine stalls: the status request after them fails at once, and the scan goes on to the next.
TEST(MachineList, DeviceThatStallsOnTheStatusRequestDoesNotHoldTheScan) {
  MachineHarness h;
  h.AddMachine(0, {.bufferBytes = kIdentification.size()});
  h.bus.Stall(0, 60'000);
  h.AddMachine(1);
  const int64_t start = h.platform.clock().NowMs();
  h.program.machines.RefList_Click();
  // Simulated time: a scan that waited out the stalled device's timeouts would go past this bound.
  EXPECT_LT(h.platform.clock().NowMs() - start, 1000);
  EXPECT_EQ(h.window(N::StanList).items, (Items{" 1 - Неопознан", " 2 - Готов 125 dpi"}));
  // The unidentified device keeps row 0, so the ready one is found at row 1.
  EXPECT_EQ(h.state.DevIndexList[1], 1);
}

TEST(MachineList, OpenFailuresOtherThanBusyShowTheirStatus) {
  Harness h;
  // An input/output error is shown without a number, other failures with theirs. Index 2 is given
  // no status and gets no row, hence the jump from label 2 to label 4.
  h.driver.openStatus = {{0, kFtIoError}, {1, kFtDeviceNotOpened}, {3, 17}};
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window(N::StanList).items,
            (Items{" 1 - Ошибка связи", " 2 - Ошибка связи 3", " 4 - Ошибка связи 17"}));
}

TEST(MachineList, FreshMachineIsReleasedByTheScanAndAMachineWithANumberIsNot) {
  MachineHarness h;
  h.AddMachine(0);
  h.AddMachine(1);
  GiveNumberAndPosition(h, 1, 1, 10, 10);
  h.program.machines.RefList_Click();
  const Bytes toFresh = h.wire.WrittenTo(0);
  ASSERT_GE(toFresh.size(), 6u);
  EXPECT_EQ(Bytes(toFresh.begin(), toFresh.begin() + 7), kIdentification);
  EXPECT_EQ(h.wire.writes.back().index, 1);
  for (const auto& write : h.wire.writes) {
    // 96 releases the coil side and 97 switches the drives off, padded with fillers; a machine
    // that still has a number must not receive this from a scan.
    if (write.index == 1) {
      EXPECT_NE(write.bytes, (Bytes{96, 97, 0, 0, 0, 0}));
    }
  }
  // The scan goes on to device 1 afterwards, so the last write to device 0 has to be looked for
  // from the back.
  const auto lastToFresh =
      std::find_if(h.wire.writes.rbegin(), h.wire.writes.rend(), [](const auto& w) { return w.index == 0; });
  EXPECT_EQ(lastToFresh->bytes, (Bytes{96, 97, 0, 0, 0, 0}));
  // Scanning assigns no number; 255 still marks the machine as fresh.
  EXPECT_EQ(h.machine(0).Number(), 255);
}

TEST(MachineList, OneReadyMachineConnectsAutomaticallyWithoutThePanel) {
  MachineHarness h;
  h.AddMachine(0);
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);  // start-up lists without connecting

  h.program.machines.RefDev(Connect::TheOnlyOne);
  // RefDev connects before it returns, while LinkUp and the captions are checked after the clock
  // has run.
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_EQ(h.state.Link.Current(), LinkState::Online);
  EXPECT_EQ(h.state.MachineNo, 0);
  EXPECT_EQ(h.machine(0).Number(), 0);
  EXPECT_FALSE(h.window(N::ConMenu).visible);
  h.platform.RunFor(100);
  EXPECT_EQ(h.state.LinkUp, kTrue);
  EXPECT_EQ(h.window(N::SellB).caption, "Отключить");
  EXPECT_TRUE(Contains(h.window(N::Stt).caption, "Станок: на связи"));
}

// The machine sits in row 0 but has index 2. Opening by row number would address device 0, where
// there is none.
TEST(MachineList, TheOnlyListedMachineIsOpenedAtItsOwnIndex) {
  MachineHarness h;
  h.AddMachine(2);
  h.program.lifecycle.Form_Load();
  h.program.machines.RefDev(Connect::TheOnlyOne);
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_EQ(h.state.MachineNo, 2);
  EXPECT_EQ(h.machine(2).Number(), 2);
}

TEST(MachineList, TheOnlyListedDeviceIsNotOpenedWhenItIsNoReadyMachine) {
  MachineHarness h;
  h.AddMachine(1, {.firmware = 53});
  h.program.lifecycle.Form_Load();
  // Clearing the record here leaves out the start-up scan, so a second FT_Open(1) below could only
  // come from an attempt to connect.
  h.wire.Clear();
  h.program.machines.RefDev(Connect::TheOnlyOne);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_TRUE(h.window(N::ConMenu).visible);
  EXPECT_EQ(h.window(N::StanList).items, Items{" 2 - Необходима перепрошивка!"});
  EXPECT_EQ(std::count(h.wire.calls.begin(), h.wire.calls.end(), "FT_Open(1)"), 1);  // the scan's own

  // Nor can it be selected.
  h.program.tick.Main();
  EXPECT_FALSE(h.window(N::SellB).enabled);
  // Calling the handler directly passes by the disabled button, so the handler itself has to
  // refuse the row.
  h.program.machines.SellB_Click();
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
}

TEST(MachineList, SeveralMachinesOpenThePanelAndWaitForTheOperatorsChoice) {
  MachineHarness h;
  h.AddMachine(0);
  h.AddMachine(1);
  h.program.lifecycle.Form_Load();
  h.program.machines.RefDev(Connect::TheOnlyOne);
  EXPECT_TRUE(h.window(N::ConMenu).visible);
  EXPECT_TRUE(Contains(h.window.message.text, "Подключенно несколько устройств. Выберите станок."));
  EXPECT_EQ(h.window.message.icon, icon::kInformation);
  // No row is preselected, which keeps both the select and the strike buttons disabled until the
  // operator chooses.
  EXPECT_EQ(h.window(N::StanList).listIndex, -1);
  h.program.tick.Main();
  EXPECT_FALSE(h.window(N::SellB).enabled);
  EXPECT_FALSE(h.window(N::SelUdar, 0).enabled);

  h.window(N::StanList).listIndex = 1;
  h.program.tick.Main();
  EXPECT_TRUE(h.window(N::SellB).enabled);
  h.program.Click(N::SellB);
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_EQ(h.machine(1).Number(), 1);
  // The machine that was not chosen keeps 255: connecting numbers just the one opened.
  EXPECT_EQ(h.machine(0).Number(), 255);
  EXPECT_FALSE(h.window(N::ConMenu).visible);
}

TEST(MachineList, MachineThatKeptItsPositionGivesItToTheCursor) {
  MachineHarness h;
  h.AddMachine(0);
  GiveNumberAndPosition(h, 0, 9, 300, 200);
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window(N::StanList).items, Items{" 1 - Готов 125 dpi (позиция!)"});

  Select(h, 0);
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_TRUE(Contains(h.window.message.text, "Координаты положения курсора взяты из станка"));
  EXPECT_EQ(h.window.message.icon, icon::kWarning);
  // The machine counts two steps to one cursor unit, so 300 and 200 become 150 and 100.
  EXPECT_EQ(h.state.Xcur, 150);
  EXPECT_EQ(h.state.Ycur, 100);
  // Connecting replaces the old number 9 by the device index, but leaves the position in the
  // machine untouched.
  EXPECT_EQ(h.machine(0).Number(), 0);
  EXPECT_EQ(h.machine(0).X(), 300);
}

TEST(MachineList, FreshMachineTakesTheCursorAsItsPositionAndTheProgramItsResolution) {
  MachineHarness h;
  h.AddMachine(0, {.firmware = 54});
  h.program.lifecycle.Form_Load();
  // The position goes the other way here: a fresh machine has none to give, so cursor 10 and 20
  // are sent as 20 and 40 steps.
  h.state.Xcur = 10;
  h.state.Ycur = 20;
  Select(h, 0);
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
  EXPECT_EQ(h.machine(0).X(), 20);
  EXPECT_EQ(h.machine(0).Y(), 40);
  // Firmware 54 is listed as a 120 dpi machine, and connecting moves the resolution choice to
  // match it.
  EXPECT_EQ(h.window(N::DP).listIndex, 0);
  EXPECT_EQ(h.state.MetrPIStan, 4723);
  // The timing registers went out in full.
  EXPECT_EQ(h.machine(0).Register(0), h.state.StrikeTimes[0]);
  EXPECT_EQ(h.machine(0).Register(1), h.state.StrikeTimes[1]);
  // A first connection does not count as a reconnection.
  EXPECT_EQ(h.state.LinkStats, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(MachineList, OpeningAFailedDeviceLeavesItsCodeForTheTick) {
  const struct {
    bool busy;
    uint8_t code;
    const char* text;
  } cases[] = {
      {true, link_code::kBusy, "Устройство занято"},
      {false, link_code::kNotRecognised, "Устройство не опознано"},
  };
  for (const auto& c : cases) {
    MachineHarness h;
    h.AddMachine(0);
    h.program.lifecycle.Form_Load();
    // The fault is set after the list is built, so the row was ready and the failure first shows
    // in USB_Open.
    if (c.busy) h.bus.SetBusy(0, true);
    if (!c.busy) h.bus.Stall(0, 60'000);
    h.program.machines.USB_Open(0);
    EXPECT_EQ(h.state.LinkCode, c.code);
    // The link stays opened but unidentified until the tick reports the code.
    EXPECT_EQ(h.state.Link.Current(), LinkState::Unidentified);
    h.program.tick.Main();
    EXPECT_TRUE(Contains(h.window.message.text, c.text)) << h.window.message.text;
    EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  }
}

// Nothing is known to search for: the device is closed, the machines are listed again, and the
// link ends with no machine instead of a search attempted at every tick.
TEST(MachineList, DeviceThatFailsWithAnIoErrorBeforeItIdentifiedEndsWithNoMachine) {
  // The error strikes at opening, purging or reading in turn; the last column tells whether a
  // handle existed to be closed.
  const struct {
    FtStatus open, purge, read;
    bool closed;
  } cases[] = {
      {kFtOk, kFtIoError, kFtOk, true},
      {kFtOk, kFtOk, kFtIoError, true},
      {kFtIoError, kFtOk, kFtOk, false},  // no handle was given: none is closed
  };
  for (const auto& c : cases) {
    Harness h;
    h.driver.openStatus[0] = c.open;
    h.driver.purgeStatus = c.purge;
    h.driver.readStatus = c.read;
    h.program.machines.USB_Open(0);
    EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
    EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
    const auto& calls = h.driver.calls;
    // The driver records FT_Open with the device index but FT_Close with the handle, so the 1 here
    // belongs to device 0.
    const auto closed = std::find(calls.begin(), calls.end(), "FT_Close(1)");
    EXPECT_EQ(closed != calls.end(), c.closed);
    // The list is scanned afresh: every device index is opened once more after the failure.
    const auto scanned = std::count_if(std::find(calls.begin() + 1, calls.end(), "FT_Open(0)"), calls.end(),
                                       [](const std::string& call) { return call.rfind("FT_Open", 0) == 0; });
    // The search starts one call in, to step over USB_Open's own FT_Open(0); the count then begins
    // with the new scan.
    EXPECT_EQ(scanned, kDeviceIndices);
    h.driver.ClearRecord();
    const int32_t reconnections = h.state.LinkStats[0];
    // A search that begins raises the session, so an unchanged number over the next 300 ms shows
    // that none was tried.
    const int32_t session = h.state.Link.Session();
    h.platform.RunFor(300);
    EXPECT_EQ(h.state.LinkStats[0], reconnections);
    EXPECT_EQ(h.state.Link.Session(), session);
    EXPECT_TRUE(h.driver.calls.empty());
    EXPECT_FALSE(h.window.message.visible);  // an input/output error is never reported
    EXPECT_EQ(h.window(N::Stt).caption.rfind("Станок: не выбран\r", 0), 0u);
  }
}

TEST(MachineList, DoubleClickSelectsAndShowsTheLinkAtOnce) {
  MachineHarness h;
  h.AddMachine(0);
  h.program.lifecycle.Form_Load();
  h.program.Click(N::Connect, 1);
  h.program.tick.Main();
  h.program.DblClick(N::StanList);
  // No tick is run in between: the double click has to refresh the link display itself.
  EXPECT_EQ(h.state.LinkUp, kTrue);
  EXPECT_EQ(h.window(N::SellB).caption, "Отключить");
}

TEST(MachineList, CloseSwitchesTheDrivesOffAndTheSelectButtonListsAgain) {
  MachineHarness h;
  h.AddMachine(0);
  h.program.lifecycle.Form_Load();
  Select(h, 0);
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  h.program.carriage.MoveTo(5, 5, Strike::No);  // a move leaves the drives on
  // The move must be out before the record is cleared, or its bytes would be counted with those of
  // the close.
  h.program.out.Flush(10000);
  h.wire.Clear();

  h.program.machines.USB_Close();
  EXPECT_EQ(h.wire.WrittenTo(0), (Bytes{97, 0, 0, 0, 96, 97, 0}));
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
  EXPECT_EQ(h.state.MotorsOn, 0);
  EXPECT_FALSE(h.window(N::Can).enabled);
  // MotorsOn drops at once, but the machine still has to decode the bytes before its drives are
  // off.
  h.platform.RunFor(100);
  EXPECT_FALSE(h.machine(0).DrivesOn());

  // Closed again from the select button, the list is rebuilt: the machine now keeps its number.
  Select(h, 0);
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
  // This tick lets the window catch up with the link; SellB now disconnects instead of selecting.
  h.program.tick.Main();
  h.program.Click(N::Connect, 1);
  h.program.Click(N::SellB);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(h.window(N::StanList).items, Items{" 1 - Готов 125 dpi (позиция!)"});
  h.platform.RunFor(100);
  EXPECT_EQ(h.window(N::SellB).caption, "Выбрать");
}

TEST(MachineList, CloseOfAFailedLinkSendsNothing) {
  MachineHarness h;
  h.AddMachine(0);
  h.program.lifecycle.Form_Load();
  Select(h, 0);
  // Only the code is changed; Link still says Online, so the close has to go by the code.
  h.state.LinkCode = link_code::kNoData;
  h.wire.Clear();
  h.program.machines.USB_Close();
  // Its tick reports the failure and lists the machines again; no drives-off command goes out.
  EXPECT_TRUE(Contains(h.window.message.text, "Устройство не отвечает"));
  // The rescan after the close is recorded as well. It sends no 97 either, because the machine got
  // a number when it was selected and is not released like a fresh one.
  for (const auto& write : h.wire.writes)
    EXPECT_EQ(std::count(write.bytes.begin(), write.bytes.end(), 97), 0);
  EXPECT_EQ(h.wire.calls.front(), "FT_Close");
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
}

// Letting go of the machine when its link fails meanwhile: the close is not turned into a search
// for it, which nobody would give up once the window is gone.
TEST(MachineList, CloseOfALinkThatFailsMeanwhileBeginsNoSearch) {
  Harness h;
  h.GoOnline();
  // Link has to be Online here, since that is a state in which SearchBegins would be accepted and
  // a search could really start.
  h.state.Link.Opened();
  h.state.Link.Identified();
  // Reads fail from here on, so the error turns up during the close itself.
  h.driver.readStatus = kFtIoError;
  h.program.machines.USB_Close();
  EXPECT_EQ(std::count_if(h.driver.calls.begin(), h.driver.calls.end(),
                          [](const std::string& call) { return call.rfind("FT_Open", 0) == 0; }),
            0);
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_FALSE(h.state.Link.Searching());
}

TEST(MachineList, RefusesToListWhileARecoverySearches) {
  MachineHarness h;
  h.AddMachine(0);
  h.state.Link.Opened();
  h.state.Link.Identified();
  // Link alone is put into the search; no device was opened, so an empty call record proves that
  // no scan started.
  h.state.Link.SearchBegins();
  h.program.machines.RefList_Click();
  EXPECT_TRUE(h.wire.calls.empty());
  EXPECT_TRUE(Contains(h.window.message.text, "Идёт процесс востановления связи"));
}

TEST(MachineList, MissingDriverEndsTheProgramAfterSayingWhatToDo) {
  Harness h;
  h.driver.available = false;
  // The end of the program arrives as an exception, which lets the test go on and inspect what was
  // shown.
  EXPECT_THROW(h.program.lifecycle.Form_Load(), ProgramEnded);
  EXPECT_FALSE(h.window.form.visible);
  ASSERT_EQ(h.platform.errorBoxes.size(), 1u);
  EXPECT_EQ(h.platform.errorBoxes[0].title, h.window.form.caption);
  EXPECT_EQ(h.platform.errorBoxes[0].text,
            "Драйвер станка не установлен!\r"
            "Вставте CD-диск Лумарк. Подключите через USB порт станок и включите. \r"
            "При запросе на установку нового оборудования, укажите автоматический поиск драйверов.");
  EXPECT_TRUE(h.driver.calls.empty());
}

}  // namespace
}  // namespace lumark
