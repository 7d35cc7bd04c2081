#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/NumberlessReturn.h"

namespace lumark {
namespace {

using Seen = NumberlessReturn::BusSeen;

struct Case {
  std::string what;
  std::vector<Seen> passes;
  int backAtPass;  // the pass (from 0) that takes the machine to be back numberless, -1 none
};

// The workshop's two machines (the one standing by numberless), the lost one away, then back.
TEST(NumberlessReturn, TheLostMachineIsBackWithoutItsNumberOnlyWhenTheBusShowsIt) {
  const std::vector<Case> cases = {
      {"back switched off and on", {{1, 1}, {1, 1}, {2, 2}, {2, 2}}, 3},
      {"back with its number but slow to answer one pass", {{1, 1}, {2, 1}, {2, 1}}, -1},
      // The machine standing by slow to answer while the other was away: another pass counts it.
      {"standby slow while the machine was away", {{1, 0}, {1, 1}, {2, 1}, {2, 1}}, -1},
      {"standby slow in the only pass while away", {{1, 0}, {2, 1}, {2, 1}}, 2},
      {"never away from the bus", {{2, 2}, {2, 2}, {2, 2}}, -1},
      {"away, then a third numberless machine plugged in", {{1, 1}, {2, 2}, {2, 2}}, 2},
      {"one numberless pass, then found slow", {{1, 1}, {2, 2}, {2, 1}, {2, 2}}, -1},
      {"the bus emptier later: away counts afresh", {{2, 1}, {1, 1}, {2, 2}, {2, 2}}, 3},
  };
  for (const Case& c : cases) {
    NumberlessReturn watch;
    int backAt = -1;
    for (std::size_t pass = 0; pass < c.passes.size() && backAt < 0; ++pass)
      if (watch.Back(c.passes[pass])) backAt = static_cast<int>(pass);
    EXPECT_EQ(backAt, c.backAtPass) << c.what;
  }
}

TEST(NumberlessReturn, ANewSearchForgetsTheLastOne) {
  NumberlessReturn watch;
  EXPECT_FALSE(watch.Back({1, 1}));
  EXPECT_FALSE(watch.Back({2, 2}));
  watch.Forget();
  EXPECT_FALSE(watch.Back({2, 2}));
  EXPECT_FALSE(watch.Back({2, 2}));
}

}  // namespace
}  // namespace lumark
