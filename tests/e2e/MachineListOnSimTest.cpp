#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/CompositeDriver.h"
#include "link/SimDriver.h"
#include "program/Program.h"
#include "support/ProgramOnSim.h"
#include "support/SimProcess.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::ProgramOnSim;
using testing::SimProcess;
using testing::TempDir;

// Generous: everything here waits on a real process.
constexpr int kPatienceMs = testing::kSimPatienceMs;

TEST(MachineListOnSim, ListsSelectsAndGetsTheLinkBackAfterAReplug) {
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const std::filesystem::path sockets = temp.path / "machines";
  SimProcess sim({LUMARK_SIM_EXECUTABLE, "--dir", sockets.string(), "--speed", "100"});
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.WaitUntilServing());

  ProgramOnSim p(sockets);
  Program& program = p.program;
  State& s = program.state;
  WindowModel& w = program.window;
  program.lifecycle.Form_Load();
  EXPECT_EQ(w(N::StanList).items, std::vector<std::string>{" 1 - Готов 125 dpi"});

  w(N::StanList).listIndex = 0;
  program.tick.Main();
  program.Click(N::Connect, 1);
  program.Click(N::SellB);
  ASSERT_EQ(s.LinkCode, link_code::kOnline);
  ASSERT_TRUE(p.platform.RunUntilReal([&] { return s.LinkUp == kTrue; }, kPatienceMs));
  EXPECT_EQ(w(N::Stt).caption.rfind("Станок: на связи\r", 0), 0u);
  EXPECT_EQ(w(N::SellB).caption, "Отключить");
  EXPECT_EQ(s.EchoNo, s.MachineNo);

  // A search that finds nothing would not end by itself.
  p.platform.After(kPatienceMs, [&] {
    if (s.Link.Searching()) program.machines.SellB_Click();
  });
  sim.Say("unplug 0");
  sim.Say("plug 0 2");
  sim.Say("status");
  EXPECT_EQ(sim.NextOutputLine().rfind("machine 0: place 2", 0), 0u);
  ASSERT_TRUE(p.platform.RunUntilReal([&] { return s.LinkStats[0] > 0 && s.LinkCode == link_code::kOnline; },
                                      kPatienceMs));
  EXPECT_EQ(s.Link.Searches(), 1);
  EXPECT_FALSE(s.Link.Searching());
  // The machine confirmed the number it was given when it was found again.
  EXPECT_EQ(s.EchoNo, s.MachineNo);
  ASSERT_TRUE(p.platform.RunUntilReal([&] { return s.LinkUp == kTrue; }, kPatienceMs));
  p.platform.RunUntilReal([] { return false; }, 1000);
  EXPECT_EQ(s.LinkCode, link_code::kOnline);

  EXPECT_THROW(program.lifecycle.Form_QueryUnload(), testing::ProgramEnded);
  sim.Say("quit");
  int exitStatus = -1;
  EXPECT_EQ(sim.OutputUntilExit(&exitStatus).rfind("{\"index\":0,", 0), 0u);
  EXPECT_EQ(exitStatus, 0);
}

// A machine unplugged while it is being opened, before it said who it is: there is no machine to
// search for. The link ends with no machine and the list shows what is attached, rather than a search
// attempted at every tick that never shows the operator where the link stands.
TEST(MachineListOnSim, MachineLostBeforeItIdentifiedEndsWithNoMachine) {
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const std::filesystem::path sockets = temp.path / "machines";
  SimProcess sim({LUMARK_SIM_EXECUTABLE, "--dir", sockets.string(), "--speed", "100"});
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.WaitUntilServing());

  ProgramOnSim p(sockets);
  Program& program = p.program;
  State& s = program.state;
  WindowModel& w = program.window;
  program.lifecycle.Form_Load();
  ASSERT_EQ(w(N::StanList).items, std::vector<std::string>{" 1 - Готов 125 dpi"});
  w(N::StanList).listIndex = 0;
  program.tick.Main();
  program.Click(N::Connect, 1);

  // Held, the machine answers nothing; it is unplugged at the first yield of the opening.
  sim.Say("stall 0 60000");
  bool unplugged = false;
  p.platform.OnYield([&] {
    if (s.Link.Current() != LinkState::Unidentified) return false;
    sim.Say("unplug 0");
    sim.Say("status");
    unplugged = sim.NextOutputLine().rfind("machine 0: unplugged", 0) == 0;
    return true;
  });
  program.Click(N::SellB);
  ASSERT_TRUE(unplugged);
  EXPECT_EQ(s.Link.Current(), LinkState::NoMachine);
  EXPECT_EQ(s.LinkCode, link_code::kNoMachine);
  EXPECT_EQ(w(N::StanList).items, std::vector<std::string>{"Нет станков"});

  const int32_t reconnections = s.LinkStats[0];
  p.platform.RunUntilReal([] { return false; }, 1000);
  EXPECT_EQ(s.LinkStats[0], reconnections);
  EXPECT_EQ(w(N::Stt).caption.rfind("Станок: не выбран\r", 0), 0u);
  EXPECT_EQ(w(N::SellB).caption, "Выбрать");
  EXPECT_EQ(w.message.text.find("Ошибка"), std::string::npos) << "an input/output error is never reported";

  // Plugged back, it is listed and selected as any machine is.
  sim.Say("plug 0 0");
  sim.Say("status");
  EXPECT_EQ(sim.NextOutputLine().rfind("machine 0: place 0", 0), 0u);
  program.Click(N::RefList);
  w(N::StanList).listIndex = 0;
  program.tick.Main();
  program.Click(N::SellB);
  EXPECT_EQ(s.Link.Current(), LinkState::Online);
  ASSERT_TRUE(p.platform.RunUntilReal([&] { return s.LinkUp == kTrue; }, kPatienceMs));
  EXPECT_EQ(w(N::Stt).caption.rfind("Станок: на связи\r", 0), 0u);

  EXPECT_THROW(program.lifecycle.Form_QueryUnload(), testing::ProgramEnded);
  sim.Say("quit");
  int exitStatus = -1;
  sim.OutputUntilExit(&exitStatus);
  EXPECT_EQ(exitStatus, 0);
}

}  // namespace
}  // namespace lumark
