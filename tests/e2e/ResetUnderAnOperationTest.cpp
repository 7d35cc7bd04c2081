#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Caption.h"
#include "job/DotStrike.h"
#include "machine/MachineWait.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"
#include "support/MachineHarness.h"

namespace lumark {
namespace {

using N = ControlName;

constexpr char kOperationLost[] =
    "Станок потерял позицию каретки (он был выключен или перезапущен).\r"
    "Операция остановлена. Выберите станок и совместите каретку.";
constexpr char kNotCarriedOut[] = "Тест не проведён";

// The program started with the one machine on the bus, connected and idle, the panel of the
// operation shown.
struct Workshop {
  explicit Workshop(N panel) {
    h.AddMachine(0);
    h.program.lifecycle.Form_Load();
    h.program.message.Hide();
    h.program.Click(N::VtestEn, 1);
    h.program.Click(N::TestTrans, 0);  // connects the machine
    if (panel == N::VisSovm) h.program.Click(N::VisSovm, 1);
    Settle();
  }
  // Lets the machine work off what it holds, and the controls come back.
  void Settle() {
    h.platform.RunUntil([&] { return !h.machine().Executing() && h.machine().BufferedIn() == 0; }, 120000);
    h.platform.RunFor(200);
  }
  testing::MachineHarness h;
};

// A machine switched off and on under an operation, or while it stood idle before it: the operation
// notices (the machine has no number any more), tells the operator that the carriage's position is
// lost, leaves the drives off and lets the machine go; nothing more is struck or moved in the
// machine's new count. The restore panel asks before each of its steps and strikes, so a machine
// reset before it moves nothing at all.
TEST(ResetUnderAnOperation, IsNoticedAndTheMachineLetGoWithItsDrivesOff) {
  using Action = std::function<void(Workshop&)>;
  const auto click = [](N name, int index = 0) {
    return [=](Workshop& w) { w.h.program.Click(name, index); };
  };
  const struct {
    const char* what;
    N panel;
    Action before;      // what the operator did before the machine was reset
    int32_t resetInMs;  // after the click; -1: before it, while the machine stood idle
    Action operation;
    bool movesNothing;  // nothing of the operation reaches the machine's new count
    N caption;          // the control whose caption says the test was not carried out; None: none
  } cases[] = {
      {"link test, reset 3 s in", N::VtestEn, nullptr, 3000, click(N::Chanel), false, N::Chanel},
      {"motor stage step after a reset", N::VtestEn, click(N::TestMotors, 1), -1, click(N::TestMotors, 1),
       false, N::None},
      {"motors round the rectangle, reset 1 s in", N::VtestEn,
       [](Workshop& w) { w.h.platform.After(2000, [&w] { w.h.window(N::Can).enabled = false; }); }, 1000,
       click(N::TestMotors, 4), false, N::None},
      {"clock check, reset 5 s in", N::VtestEn, nullptr, 5000, click(N::GenTest), false, N::GenTest},
      {"strike generator, reset 1 s in", N::VtestEn,
       [](Workshop& w) { w.h.platform.After(2000, [&w] { w.h.window(N::Can).enabled = false; }); }, 1000,
       click(N::generator), false, N::None},
      {"single strike after a reset", N::VtestEn, nullptr, -1, click(N::Ydar), false, N::None},
      {"restore panel \"Удар\" after a reset", N::VisSovm, nullptr, -1, click(N::Mov, 8), true, N::None},
      {"restore panel cursor step after a reset", N::VisSovm, nullptr, -1, click(N::Mov, 1), true, N::None},
      {"restore panel offset step after a reset", N::VisSovm, nullptr, -1, click(N::Mov, 5), true, N::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workshop w(c.panel);
    testing::MachineHarness& h = w.h;
    ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
    if (c.before) c.before(w);
    if (c.panel == N::VtestEn && c.before && c.resetInMs < 0) w.Settle();
    int64_t strikesAtReset = -1;
    int64_t movesAtReset = -1;
    const auto reset = [&] {
      strikesAtReset = h.machine().Counters().strikes;
      movesAtReset = h.machine().Counters().moves;
      h.bus.PowerCycle(0);
    };
    if (c.resetInMs < 0) {
      reset();
      h.platform.RunFor(200);
    } else {
      h.platform.After(c.resetInMs, reset);
    }
    c.operation(w);
    ASSERT_GE(strikesAtReset, 0) << "the machine was reset under the operation";
    EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
    EXPECT_TRUE(h.window.message.visible);
    EXPECT_EQ(h.window.message.text, kOperationLost);
    EXPECT_EQ(h.window.message.icon, icon::kWarning);
    if (c.caption != N::None) {
      EXPECT_EQ(h.window(c.caption).caption, kNotCarriedOut);
    }
    EXPECT_FALSE(h.window(N::Can).enabled);
    EXPECT_EQ(h.state.UiEnabled, kTrue);

    const int64_t strikesAtStop = h.machine().Counters().strikes;
    const int64_t movesAtStop = h.machine().Counters().moves;
    h.platform.RunFor(3000);
    EXPECT_FALSE(h.machine().DrivesOn());
    EXPECT_EQ(h.machine().Counters().strikes, strikesAtStop) << "nothing struck after the stop";
    EXPECT_EQ(h.machine().Counters().moves, movesAtStop) << "nothing moved after the stop";
    if (c.movesNothing) {
      EXPECT_EQ(h.machine().Counters().strikes, strikesAtReset);
      EXPECT_EQ(h.machine().Counters().moves, movesAtReset);
    }
    EXPECT_TRUE(h.program.tick.StatusText().starts_with("Станок: не выбран"));
  }
}

// A machine that stood idle on the link test's own machine keeps it: the rate is shown and the
// machine stays connected.
TEST(ResetUnderAnOperation, LinkTestOfAMachineThatKeptItsNumberShowsTheRate) {
  Workshop w(N::VtestEn);
  w.h.program.Click(N::Chanel);
  EXPECT_EQ(w.h.window(N::Chanel).caption.rfind("Скорость ", 0), 0u) << w.h.window(N::Chanel).caption;
  EXPECT_EQ(w.h.state.LinkCode, link_code::kOnline);
  EXPECT_FALSE(w.h.window.message.visible);
}

// "Продолжить" after the machine was switched off and on while the job stood cancelled: the machine
// is asked who it is before the carriage is sent anywhere, and the job stops as for a lost position
// before any move, with the drives off. Selected again, with the carriage aligned, the job goes on
// and strikes every dot once.
TEST(ResetUnderAnOperation, ContinueAsksTheMachineBeforeItsFirstMove) {
  testing::EngravingHarness run;
  run.LoadPicture(testing::ShadedPortrait(36, 24));
  const std::vector<testing::Dot> dots = run.DotsToStrike();
  run.Connect();
  ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
  run.state().Xcur = 5;
  run.state().Ycur = 2;
  const std::string file = run.state().MemPath;
  run.platform.OnYield([&] {
    if (run.Strikes() < 130) return false;
    run.program().Click(N::Can);
    return true;
  });
  run.Engrave(0);
  run.LetTheMachineFinish();
  const std::size_t struck = run.Strikes();
  ASSERT_LT(struck, dots.size());
  ASSERT_EQ(run.state().LinkCode, link_code::kOnline);

  run.program().Click(N::VisSovm, 1);  // "Продолжить" is on the restore panel
  run.bus.PowerCycle(0);
  run.platform.RunFor(500);
  const int64_t moves = run.machine().Counters().moves;
  run.Engrave(1);
  EXPECT_EQ(run.machine().Counters().moves, moves) << "no move in the machine's new count";
  EXPECT_EQ(run.Strikes(), struck);
  EXPECT_EQ(run.state().LinkCode, link_code::kNoMachine);
  EXPECT_EQ(run.state().JobState, 0);
  EXPECT_TRUE(run.window().message.visible);
  EXPECT_EQ(run.window().message.text, DotStrike::kPositionLost);
  EXPECT_FALSE(run.window()(N::Can).enabled);
  run.platform.RunFor(1000);
  EXPECT_FALSE(run.machine().DrivesOn());
  EXPECT_EQ(run.machine().Counters().moves, moves);
  EXPECT_TRUE(std::filesystem::exists(file));
  // Stopped, not done: the status ends with the failure, as after any operation that lost its machine.
  const std::string status = run.window()(N::Stt).caption;
  EXPECT_EQ(status.find("Операция выполнена"), std::string::npos) << status;
  EXPECT_TRUE(status.ends_with("\rОшибка")) << status;

  // The carriage did not move since the reset: selected again, the machine takes the cursor (the
  // start point) as its position, which is where it stands.
  run.program().message.Hide();
  run.Connect(true);
  ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
  run.Engrave(1);
  EXPECT_EQ(run.TallyWorkpiece(dots), (testing::Tally{0, 0, 0}));
  EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
}

// "Старт" on a machine switched off and on since it was selected: asked who it is before anything
// moves, it answers without the number it was given, and the job stops as for a lost position with
// nothing moved or struck and the drives off. A machine switched off and on before it was selected,
// by "Выбрать" or by "Старт" itself, was given its number and takes the cursor as its position: the
// job runs and strikes every dot once.
TEST(ResetUnderAnOperation, StartAsksTheMachineBeforeItsFirstMove) {
  enum class Reset { AfterSelecting, BeforeSelecting, NothingSelected };
  const struct {
    const char* what;
    Reset reset;
  } cases[] = {
      {"reset after \"Выбрать\"", Reset::AfterSelecting},
      {"reset, then \"Выбрать\"", Reset::BeforeSelecting},
      {"reset, nothing selected: \"Старт\" connects it", Reset::NothingSelected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::EngravingHarness run;
    run.LoadPicture(testing::ShadedPortrait(36, 24));
    const std::vector<testing::Dot> dots = run.DotsToStrike();
    if (c.reset == Reset::AfterSelecting) {
      run.Connect();
      ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
    }
    run.state().Xcur = 5;
    run.state().Ycur = 2;
    run.bus.PowerCycle(0);
    run.platform.RunFor(500);
    if (c.reset == Reset::BeforeSelecting) {
      run.Connect();
      ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
    }
    const std::string file = run.state().MemPath;
    const int64_t moves = run.machine().Counters().moves;
    run.Engrave(0);
    if (c.reset != Reset::AfterSelecting) {
      EXPECT_EQ(run.TallyWorkpiece(dots), (testing::Tally{0, 0, 0}));
      EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
      continue;
    }
    EXPECT_EQ(run.machine().Counters().moves, moves) << "no move in the machine's new count";
    EXPECT_EQ(run.Strikes(), 0u);
    EXPECT_EQ(run.state().LinkCode, link_code::kNoMachine);
    EXPECT_EQ(run.state().JobState, 0);
    EXPECT_TRUE(run.window().message.visible);
    // With no job to continue, the operator is told to align and start again, not to continue.
    EXPECT_EQ(run.window().message.text, PositionLostText(kOperationStopped));
    EXPECT_FALSE(run.window()(N::Can).enabled);
    EXPECT_EQ(run.window().form.caption, ProgramCaption());
    run.platform.RunFor(1000);
    EXPECT_FALSE(run.machine().DrivesOn());
    EXPECT_EQ(run.machine().Counters().moves, moves);
    EXPECT_EQ(run.Strikes(), 0u);

    // Selected again, the machine is given its number and takes the cursor as its position.
    run.program().message.Hide();
    run.Connect(true);
    ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
    run.Engrave(0);
    EXPECT_EQ(run.TallyWorkpiece(dots), (testing::Tally{0, 0, 0}));
    EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

}  // namespace
}  // namespace lumark
