#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::EngravingHarness;

constexpr char kReturning[] = "Каретка возвращается в начальную точку…";

// When "Отмена" is pressed: a third into the job, or once every dot is struck and the carriage is
// on its way back.
enum class CancelAt { AThirdIn, TheReturn };

// The end of a job, cancelled or done: while the carriage returns to the start point the status
// says so, the window's events are taken meanwhile, and afterwards the status is what it was.
// A press of "Отмена" during the return of a job whose every dot is struck leaves it done.
TEST(ReturnToTheStartPoint, TheStatusSaysTheCarriageReturnsAndACancelOnTheWayChangesNothing) {
  const struct {
    const char* what;
    CancelAt cancelAt;
    bool done;
  } cases[] = {{"cancelled a third into the job", CancelAt::AThirdIn, false},
               {"cancelled while the carriage returns", CancelAt::TheReturn, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngravingHarness h;
    h.LoadPicture(testing::ShadedPortrait(60, 40));
    const std::vector<testing::Dot> dots = h.DotsToStrike();
    h.Connect();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.state().Xcur = 3;
    h.state().Ycur = 1;
    int yieldsOnTheWay = 0;
    h.platform.OnYield([&] {
      const bool returning = h.state().StatusLine == kReturning;
      yieldsOnTheWay += returning ? 1 : 0;
      const bool now =
          c.cancelAt == CancelAt::AThirdIn ? h.state().ProgressDone * 3 > h.state().ProgressTotal : returning;
      if (now && h.window()(N::Can).enabled) h.program().Click(N::Can);
      return false;
    });
    h.Engrave(0);
    h.platform.ClearActions();

    EXPECT_GT(yieldsOnTheWay, 1) << "the window was not kept alive on the way back";
    EXPECT_EQ(h.state().StatusLine.find(kReturning), std::string::npos) << h.state().StatusLine;
    EXPECT_NE(h.state().StatusLine.find("\rОперация выполнена"), std::string::npos) << h.state().StatusLine;
    EXPECT_EQ(h.state().Xcur, 3);
    EXPECT_EQ(h.state().Ycur, 1);
    EXPECT_EQ(std::filesystem::exists(h.state().MemPath), !c.done);
    if (c.done) {
      EXPECT_NE(h.window().message.text.find("Гравировка выполнена"), std::string::npos);
      EXPECT_EQ(h.TallyWorkpiece(dots), testing::Tally{});
    }
  }
}

}  // namespace
}  // namespace lumark
