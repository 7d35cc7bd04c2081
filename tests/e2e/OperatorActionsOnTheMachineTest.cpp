#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Caption.h"
#include "support/BmpFiles.h"
#include "support/Combinations.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;
using testing::EngravingHarness;

// A white square of 10 x 10 dots in a black field of 400 x 300: a walk round it or a move across it
// takes some seconds of machine time.
std::vector<uint8_t> SquareInAField() {
  return testing::Bmp24(400, 300, [](int32_t x, int32_t y) {
    const bool square = x >= 195 && x < 205 && y >= 145 && y < 155;
    return square ? testing::Bgr{255, 255, 255} : testing::Bgr{0, 0, 0};
  });
}

// The picture the operator drops while something else runs.
fs::path OtherPicture(EngravingHarness& h) {
  const fs::path other = h.platform.ProgramFolder() / "other.bmp";
  testing::WriteFile(other, testing::GreyBmp24(8, 8, 255));
  return other;
}

bool Reachable(EngravingHarness& h, N name, int index = 0) {
  return h.window()(name, index).enabled && h.window()(name, index).visible;
}

// A picture dropped on the sketch, "Старт" or "Пауза" pressed, while a walk or a start-point move
// drives the carriage: refused with a message, and the operation goes on with its machine to its end,
// the carriage back where it belongs; nothing is struck, the map stays, and the pause box is up.
TEST(OperatorActionsOnTheMachine, ADropAStartOrAPauseDuringAWalkOrAMoveIsRefused) {
  using Operate = std::function<void(EngravingHarness&)>;
  const Operate walk = [](EngravingHarness& h) { h.program().Click(N::Command6, 0); };
  const Operate move = [](EngravingHarness& h) {
    h.window()(N::PhLog).value = 1;  // "Переместить"
    h.program().Click(N::PhLog);
    h.program().Click(N::Pos, 8);
  };
  struct Action {
    const char* what;
    N button;  // what has to be within the operator's reach at the moment
    std::function<void(EngravingHarness&, const fs::path&)> act;
  };
  const Action drop{"a drop on the sketch", N::Lp, [](EngravingHarness& h, const fs::path& file) {
                      h.program().Drop(N::Lp, {file.string()});
                    }};
  const Action start{"Старт", N::Engrave,
                     [](EngravingHarness& h, const fs::path&) { h.program().Click(N::Engrave, 0); }};
  const Action pause{"Пауза", N::Pause, [](EngravingHarness& h, const fs::path&) {
                       h.window()(N::Pause, 0).value = 1;
                       h.program().Click(N::Pause, 0);
                     }};
  const struct {
    const char* what;
    Operate operate;
    Action action;
    WalkPoint end;  // where the operation leaves the carriage
    const char* said;
  } cases[] = {
      {"walk", walk, drop, {200, 0}, "Идёт обход: изображение не загружено."},
      {"walk", walk, start, {200, 0}, "Идёт обход: гравировка не начата."},
      {"walk", walk, pause, {200, 0}, "Пауза действует только во время гравировки."},
      {"start-point move", move, drop, {399, 299}, "Идёт перемещение каретки: изображение не загружено."},
      {"start-point move", move, start, {399, 299}, "Идёт перемещение каретки: гравировка не начата."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.action.what);
    EngravingHarness h;
    h.LoadPicture(SquareInAField());
    const fs::path other = OtherPicture(h);
    h.Connect();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.state().Xcur = 200;
    h.state().Ycur = 0;
    h.platform.RunFor(200);
    const std::string memPath = h.state().MemPath;

    bool acted = false;
    std::string said;
    h.platform.OnYield([&] {
      // As soon as the operation has begun, while the button is still within reach: the controls
      // are greyed only by the next tick.
      if (h.state().UiEnabled != kFalse || !Reachable(h, c.action.button)) return false;
      c.action.act(h, other);
      acted = true;
      said = h.window().message.text;
      return true;
    });
    c.operate(h);
    h.LetTheMachineFinish();

    ASSERT_TRUE(acted);
    EXPECT_TRUE(said.ends_with(c.said)) << said;
    EXPECT_EQ(h.Strikes(), 0u) << "no job inside the operation";
    EXPECT_EQ(h.state().JobState, 0);
    EXPECT_EQ(h.window()(N::Pause, 0).value, 0);
    EXPECT_EQ(h.window()(N::Pause, 1).value, 0);
    EXPECT_TRUE(h.state().PicturePath.empty()) << "nothing waits to be loaded later";
    h.platform.RunFor(300);
    EXPECT_EQ(h.state().W, 400) << "the map stays";
    EXPECT_EQ(h.state().MemPath, memPath);
    EXPECT_EQ(h.state().LinkCode, link_code::kOnline) << "the machine stays connected";
    EXPECT_TRUE(h.state().StatusLine.ends_with("\rОперация выполнена")) << h.state().StatusLine;
    EXPECT_EQ(h.machine().X(), 2 * c.end.x);
    EXPECT_EQ(h.machine().Y(), 2 * c.end.y);
    EXPECT_FALSE(h.machine().DrivesOn());
  }
}

// A picture dropped while the program searches for a machine whose cable was pulled (nothing else
// running): refused with a message, and the search goes on and finds the machine when it is plugged
// back, with the map as it was.
TEST(OperatorActionsOnTheMachine, ADropDuringALinkSearchIsRefusedAndTheSearchGoesOn) {
  EngravingHarness h;
  h.LoadPicture(SquareInAField());
  const fs::path other = OtherPicture(h);
  h.Connect();
  ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
  h.platform.RunFor(200);

  std::string said;
  bool searchingAfterTheDrop = false;
  sim::Machine& machine = h.bus.Unplug(0);
  h.platform.OnYield([&] {
    if (!h.state().Link.Searching()) return false;
    h.platform.After(1000, [&] {
      h.program().Drop(N::Lp, {other.string()});
      said = h.window().message.text;
      h.platform.After(500, [&] {
        searchingAfterTheDrop = h.state().Link.Searching();
        h.bus.Plug(machine, 0);
      });
    });
    return true;
  });
  ASSERT_TRUE(h.platform.RunUntil(
      [&] { return h.state().Link.Searches() > 0 && h.state().LinkCode == link_code::kOnline; }, 60000));
  h.platform.RunFor(300);

  EXPECT_TRUE(said.ends_with("Идёт восстановление связи: изображение не загружено.")) << said;
  EXPECT_TRUE(searchingAfterTheDrop);
  EXPECT_EQ(h.state().Link.Searches(), 1) << "found in the one search";
  EXPECT_FALSE(h.state().Link.Searching());
  EXPECT_TRUE(h.state().PicturePath.empty());
  EXPECT_EQ(h.state().W, 400) << "the map stays";
  EXPECT_TRUE(h.program().tick.StatusText().starts_with("Станок: на связи"));
}

// "Пауза" pressed while the program searches for the job's machine: once the machine is plugged back
// and found, the job holds, the caption saying so, and strikes nothing until the pause is let go;
// then it finishes with no dot lost.
TEST(OperatorActionsOnTheMachine, APausePressedInALinkSearchHoldsTheJobOnceTheLinkIsBack) {
  EngravingHarness h;
  h.LoadPicture(testing::ShadedPortrait(90, 60));
  const std::vector<testing::Dot> dots = h.DotsToStrike();
  h.Connect();
  ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
  h.state().Xcur = 5;
  h.state().Ycur = 2;

  std::size_t strikesWhenBack = 0, strikesBeforeTheRelease = 0;
  std::string captionWhenHeld;
  bool pausedInTheSearch = false, back = false;
  h.platform.OnYield([&] {
    if (h.Strikes() < 200) return false;
    sim::Machine& machine = h.bus.Unplug(0);
    h.platform.After(1000, [&] {
      pausedInTheSearch = h.state().Link.Searching() && Reachable(h, N::Pause);
      h.window()(N::Pause, 0).value = 1;
      h.program().Click(N::Pause, 0);
      h.platform.After(1000, [&] { h.bus.Plug(machine, 0); });
    });
    h.platform.OnYield([&] {
      if (h.state().LinkCode != link_code::kOnline || h.state().Link.Searching()) return false;
      back = true;
      h.platform.After(2000, [&] { strikesWhenBack = h.Strikes(); });  // what the chip held is done
      h.platform.After(8000, [&] {
        strikesBeforeTheRelease = h.Strikes();
        captionWhenHeld = h.window().form.caption;
        h.window()(N::Pause, 0).value = 0;
        h.program().Click(N::Pause, 0);
      });
      return true;
    });
    return true;
  });
  h.Engrave(0);

  ASSERT_TRUE(pausedInTheSearch);
  ASSERT_TRUE(back);
  EXPECT_EQ(h.window()(N::Pause, 0).value, 0);
  EXPECT_EQ(strikesBeforeTheRelease, strikesWhenBack) << "held with the link back";
  EXPECT_EQ(captionWhenHeld, ProgramCaption() + " (Пауза)");
  EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");
  const testing::Tally tally = h.TallyWorkpiece(dots);
  EXPECT_EQ(tally.never, 0) << tally;
  EXPECT_EQ(tally.stray, 0) << tally;
  EXPECT_LE(tally.twice, testing::TwiceAllowed({.linksLost = 1})) << tally;
}

}  // namespace
}  // namespace lumark
