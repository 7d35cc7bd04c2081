/*
 * Each test sets program state directly, runs the periodic tick by hand, then reads back what the
 * simulated window, driver and platform hold. State goes in through the link code, image size, job
 * and selection fields, and comes out as captions, enabled flags, message box contents and
 * recorded driver calls. Order matters: a control may follow a flag only on the tick after it
 * changed, so several tests run the tick twice. The tick can also be entered from inside itself,
 * and a guard counter decides whether such a call polls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Harness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Harness;

// Splits a caption at carriage returns, so tests can check one status line by its index. Empty
// text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line, '\r'))
    lines.push_back(line);
  // getline yields nothing after a final separator, so the empty last line is added here: "a\rb\r"
  // gives "a", "b" and "". An empty status line therefore still counts as a line.
  if (!text.empty() && text.back() == '\r') lines.emplace_back();
  return lines;
}

TEST(MainTick, StatusTextOfAFreshStart) {
  Harness h;
  h.program.lifecycle.Form_Load();
  h.program.tick.Main();
  EXPECT_EQ(h.window(N::Stt).caption,
            "Станок: не выбран\r"
            "Изображение:\r"
            "Ширина =   1пик =   0мм\r"
            "Высота =   1пик =   0мм\r"
            "Позиция каретки:\r"
            "X =   0пик =   0мм\r"
            "Y =   0пик =   0мм\r");
}

// Numbers are padded to four places and longer ones push the text wider, as 12345 does. The
// expected values fit 4.92 dots to the millimetre: 600 / 4.92 = 121.95, shown as 122, and 12345 /
// 4.92 = 2509.1, shown as 2509.
TEST(MainTick, StatusLinesInDotsAndMillimetres) {
  Harness h;
  h.state.W = 600;
  h.state.Xcur = -5;
  h.state.Ycur = 12345;
  h.state.StatusLine = "Операция выполнена";
  h.state.LinkCode = 0;
  const auto lines = Lines(h.program.tick.StatusText());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Станок: на связи");
  EXPECT_EQ(lines[2], "Ширина = 600пик = 122мм");
  EXPECT_EQ(lines[5], "X =  -5пик =  -1мм");
  EXPECT_EQ(lines[6], "Y =12345пик =2509мм");
  EXPECT_EQ(lines[7], "Операция выполнена");
}

// At Qualy 2 twice as many dots fill the same length: 984 / (2 * 4.92) = 100 mm, where Qualy 1
// would give 200.
TEST(MainTick, DoubleDensityHalvesTheMillimetres) {
  Harness h;
  h.state.W = 984;
  h.state.Qualy = 2;
  EXPECT_EQ(Lines(h.program.tick.StatusText())[2], "Ширина = 984пик = 100мм");
}

TEST(MainTick, LinkCountersText) {
  Harness h;
  h.program.tick.Main();
  EXPECT_EQ(h.window(N::CanStatus).caption,
            "Переподключения 0\rОшибка исходящих данных 0\rОшибка входящих данных 0");
  // Three different values prove the order of the counters: reconnections, then outgoing errors,
  // then incoming errors.
  h.state.LinkStats = {3, 12, 1};
  h.program.tick.Main();
  EXPECT_EQ(h.window(N::CanStatus).caption,
            "Переподключения 3\rОшибка исходящих данных 12\rОшибка входящих данных 1");
}

TEST(MainTick, ReportsAFailureOnceClosesTheDeviceAndForgetsTheMachine) {
  const struct {
    uint8_t code;
    const char* text;
  } cases[] = {
      {1, "Ошибка  1\rУстройство занято"},
      {2, "Ошибка  2\rСтанок отсутствует"},
      {3, "Ошибка  3\r"},
      {50, "Ошибка  50\rУстройство не отвечает"},
      {51, "Ошибка  51\rСбой процессора"},
      {52, "Ошибка  52\rУстройство не опознано"},
      {99, "Ошибка  99\r"},
  };
  // A new harness for each code keeps the driver's call record and the message box free of the
  // previous case, so calls[0] is the first call this failure caused.
  for (const auto& c : cases) {
    Harness h;
    h.window.form.caption = "Лумарк  4.3.0";
    h.state.LinkCode = c.code;
    h.state.DevHandle = 7;
    h.state.Link.Opened();
    h.state.Link.Identified();
    h.program.tick.Main();
    const MessageWindowModel& m = h.window.message;
    EXPECT_TRUE(m.visible);
    EXPECT_EQ(m.text, std::string("\r\r") + c.text) << int(c.code);  // short texts sit lower
    EXPECT_EQ(h.window.MessageTitle(), "Лумарк  4.3.0");
    EXPECT_EQ(m.button, "OK");
    EXPECT_EQ(m.icon, 2);
    // Code 100 replaces the reported failure, which is what keeps the next tick from reporting it
    // again.
    EXPECT_EQ(h.state.LinkCode, 100);
    EXPECT_EQ(h.state.Link.Current(), LinkState::NoMachine);
    // The device is closed first; then the machines are listed again.
    ASSERT_GE(h.driver.calls.size(), 2u);
    EXPECT_EQ(h.driver.calls[0], "FT_Close(7)");
    EXPECT_EQ(h.driver.calls[1], "FT_Open(0)");
    EXPECT_EQ(h.window(N::StanList).items, std::vector<std::string>{"Нет станков"});

    // Reported once: the next tick finds no machine and says so.
    h.program.message.Button_Click();
    // The message was dismissed just before, so a second report on this tick would make it visible
    // again.
    h.program.tick.Main();
    EXPECT_FALSE(h.window.message.visible);
    EXPECT_EQ(Lines(h.window(N::Stt).caption)[0], "Станок: не выбран");
  }
}

TEST(MainTick, RecoveryInProgressShowsNoHeadingAndNoMessage) {
  Harness h;
  // Unlike the failure codes above, 110 must pass through a tick unchanged and without a report.
  h.state.LinkCode = 110;
  h.program.tick.Main();
  EXPECT_EQ(Lines(h.window(N::Stt).caption)[0], "");
  EXPECT_FALSE(h.window.message.visible);
  EXPECT_EQ(h.state.LinkCode, 110);
}

TEST(MainTick, NoMachineDisablesCancelAndOffersSelection) {
  Harness h;
  // The three values start opposite to the expected ones, so the checks pass only if the tick
  // itself changes them.
  h.window(N::Can).enabled = true;
  h.window(N::SellB).caption = "Отключить";
  h.state.LinkUp = kTrue;
  h.program.tick.Main();
  EXPECT_FALSE(h.window(N::Can).enabled);
  EXPECT_EQ(h.window(N::SellB).caption, "Выбрать");
  EXPECT_EQ(h.state.LinkUp, kFalse);
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST(MainTick, OnlineLinkIsUpAfterOneTick) {
  Harness h;
  h.state.LinkCode = 0;
  h.program.tick.Main();
  EXPECT_EQ(h.state.LinkUp, kTrue);
  EXPECT_EQ(h.window(N::SellB).caption, "Отключить");
  EXPECT_TRUE(h.window(N::RefList).enabled);  // the controls follow LinkUp one tick later
  h.program.tick.Main();
  EXPECT_TRUE(h.window(N::SellB).enabled);
  EXPECT_FALSE(h.window(N::RefList).enabled);
  EXPECT_FALSE(h.window(N::StanList).enabled);
}

// A platform whose clipboard query (made inside the tick's polling section) lets a test act there.
struct NestingPlatform : testing::FakePlatform {
  bool ClipboardHasBitmap() override {
    // The hook is emptied before it runs. The nested call that polls again comes back to this
    // query, and would otherwise start the whole hook over.
    if (insidePolling) std::exchange(insidePolling, nullptr)();
    return false;
  }
  std::function<void()> insidePolling;
};

TEST(MainTick, NestedCallsSkipThePollingUntilTheGuardRunsOut) {
  NestingPlatform platform;
  testing::ScriptedDriver driver;
  Program program(platform, driver);
  platform.insidePolling = [&] {
    program.state.LinkCode = 3;  // a failure the polling section would report
    program.state.W = 42;
    const int yieldsBefore = platform.yields;
    // These 255 calls bring the guard to 0 while the outer tick is still inside its polling
    // section. Each still refreshes the status text, hence the new width in the caption, but
    // leaves failure 3 unreported until the 256th call.
    for (int i = 0; i < 255; ++i)
      program.tick.Main();
    EXPECT_EQ(platform.yields - yieldsBefore, 255);  // each nested call yields once
    EXPECT_EQ(program.tick.TickGuard(), 0);
    EXPECT_FALSE(program.window.message.visible);
    EXPECT_NE(program.window(N::Stt).caption.find("Ширина =  42"), std::string::npos);
    program.tick.Main();  // the guard has run out: this call polls and reports
    EXPECT_TRUE(program.window.message.visible);
  };
  program.tick.Main();
  // The outer tick resumes after a nested one has already polled, and the guard must still end at
  // 0.
  EXPECT_EQ(program.tick.TickGuard(), 0);
  EXPECT_EQ(program.state.LinkCode, 100);
}

TEST(MainTick, ControlsFollowUiEnabledAtTheNextTickNotAtOnce) {
  Harness h;
  h.program.lifecycle.Form_Load();
  h.program.tick.Main();
  EXPECT_TRUE(h.window(N::Engrave, 0).enabled);
  h.program.state.en(kFalse);
  // Changing the flag leaves the controls as they were; the next tick applies it.
  EXPECT_TRUE(h.window(N::Engrave, 0).enabled);
  h.program.tick.Main();
  const struct {
    N name;
    int index;
  } followers[] = {{N::File2, 0},     {N::Crop, 1},       {N::Command6, 0},   {N::Command6, 1},
                   {N::invers, 0},    {N::DP, 0},         {N::CropComm, 0},   {N::Pos, 0},
                   {N::Pos, 8},       {N::TestMotors, 4}, {N::TestTrans, 1},  {N::Engrave, 1},
                   {N::Rotate, 2},    {N::OpenFile, 0},   {N::GenTest, 0},    {N::Ydar, 0},
                   {N::generator, 0}, {N::Chanel, 0},     {N::PasteBuffer, 0}};
  for (const auto& f : followers)
    EXPECT_FALSE(h.window(f.name, f.index).enabled) << int(f.name) << "," << f.index;
  EXPECT_EQ(h.window(N::Pic).dropMode, 0);
  // Controls that stay usable during a long operation.
  for (N name : {N::Sp, N::Pause, N::Connect, N::Appy, N::Mov})
    EXPECT_TRUE(h.window(name, 0).enabled);
  h.program.state.en(kTrue);
  h.program.tick.Main();
  EXPECT_TRUE(h.window(N::Engrave, 0).enabled);
  EXPECT_EQ(h.window(N::Pic).dropMode, 1);
}

TEST(MainTick, PasteFollowsTheClipboardWhileOpenIsEnabled) {
  Harness h;
  h.program.tick.Main();
  EXPECT_FALSE(h.window(N::PasteBuffer).enabled);
  h.platform.clipboardPicture = "/some/picture.bmp";
  h.program.tick.Main();
  EXPECT_TRUE(h.window(N::PasteBuffer).enabled);
}

TEST(MainTick, MachineListRulesWithoutSelection) {
  Harness h;
  h.state.DevStateList.Fill(-1);
  h.program.tick.Main();
  EXPECT_FALSE(h.window(N::SellB).enabled);
  EXPECT_FALSE(h.window(N::SelUdar, 0).enabled);
  EXPECT_FALSE(h.window(N::SelUdar, 1).enabled);
  // Entry 0 gets a state other than -1 and its row is selected before the tick, which then enables
  // both controls.
  h.state.DevStateList[0] = 1;
  h.window(N::StanList).listIndex = 0;
  h.program.tick.Main();
  EXPECT_TRUE(h.window(N::SellB).enabled);
  EXPECT_TRUE(h.window(N::SelUdar, 1).enabled);
}

TEST(MainTick, DeleteStaysDisabledDuringAJob) {
  Harness h;
  h.window(N::File2).items = {"a.mem"};
  h.window(N::File2).listIndex = 0;
  h.program.tick.Main();
  EXPECT_TRUE(h.window(N::DeleteMem).enabled);
  // The selected file stays selected, so the job state alone turns the button off.
  h.state.JobState = 1;
  h.program.tick.Main();
  EXPECT_FALSE(h.window(N::DeleteMem).enabled);
}

TEST(MainTick, TimerRunsTheTickEvery100Ms) {
  Harness h;
  h.state.W = 77;
  // The caption is still empty after 99 ms, so the width appearing one millisecond later shows
  // that the timer ran the first tick at 100 ms.
  h.platform.RunFor(99);
  EXPECT_EQ(h.window(N::Stt).caption, "");
  h.platform.RunFor(1);
  EXPECT_NE(h.window(N::Stt).caption.find("Ширина =  77"), std::string::npos);
}

}  // namespace
}  // namespace lumark
