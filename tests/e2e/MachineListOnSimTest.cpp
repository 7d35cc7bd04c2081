/*
 * Follows one connection against a simulator running as a separate process: the machine is listed,
 * connected, replugged at another place and found again, then both sides shut down. Say steers the
 * simulator, while RunUntilReal lets the program work until its State meets a condition. The
 * simulator must be serving before Form_Load fills the list.
 */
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
    // Clicks only during a search, since after a successful recovery the same button would
    // disconnect.
    if (s.Recovering != kFalse) program.machines.SellB_Click();
  });
  sim.Say("unplug 0");
  sim.Say("plug 0 2");
  // The reply proves both commands were carried out before the program runs again.
  sim.Say("status");
  EXPECT_EQ(sim.NextOutputLine().rfind("machine 0: place 2", 0), 0u);
  // LinkCode is still online from before the unplugging, so alone it would end this wait at once;
  // the LinkStats count shows that the loss was noticed.
  ASSERT_TRUE(p.platform.RunUntilReal([&] { return s.LinkStats[0] > 0 && s.LinkCode == link_code::kOnline; },
                                      kPatienceMs));
  EXPECT_EQ(s.LinkReopened, 1);
  EXPECT_EQ(s.Recovering, kFalse);
  // The machine confirmed the number it was given when it was found again.
  EXPECT_EQ(s.EchoNo, s.MachineNo);
  ASSERT_TRUE(p.platform.RunUntilReal([&] { return s.LinkUp == kTrue; }, kPatienceMs));
  // The condition never holds, so this runs the full 1000 ms to show that the recovered link
  // lasts.
  p.platform.RunUntilReal([] { return false; }, 1000);
  EXPECT_EQ(s.LinkCode, link_code::kOnline);

  EXPECT_THROW(program.lifecycle.Form_QueryUnload(), testing::ProgramEnded);
  sim.Say("quit");
  int exitStatus = -1;
  EXPECT_EQ(sim.OutputUntilExit(&exitStatus).rfind("{\"index\":0,", 0), 0u);
  EXPECT_EQ(exitStatus, 0);
}

}  // namespace
}  // namespace lumark
