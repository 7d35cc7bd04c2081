#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "psoak/OperatorProcess.h"
#include "support/SimProcess.h"

namespace lumark::psoak {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPatienceMs = 20000;
constexpr char kPositionLost[] = "Станок потерял позицию каретки (он был выключен или перезапущен).";

// Reads the program's lines until `done` holds or the time runs out; false then.
bool WaitUntil(OperatorProcess& program, const std::function<bool(const Seen&)>& done, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    program.ReadLine(50);
    if (done(program.seen())) return true;
    if (program.Ended()) return false;
  }
  return false;
}

// Reads the program's lines for this long.
void Watch(OperatorProcess& program, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  WaitUntil(
      program, [&](const Seen&) { return Clock::now() >= until; }, ms + kPatienceMs);
}

// What lumark-sim says of its machines ("machine N: place P, ..., number K, ..., strikes S").
std::vector<std::string> MachineLines(testing::SimProcess& sim, int machines) {
  sim.Say("status");
  std::vector<std::string> lines;
  while (static_cast<int>(lines.size()) < machines) {
    const std::string line = sim.NextOutputLine();
    if (line.empty()) break;
    if (line.rfind("machine ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The workshop's measurement over the real processes: lumark-sim with the job's machine and another
// standing by, at speed 20, and the operator's program. After a test the machine is switched off and
// on, so that it loses its number; then the strike generator runs, the cable is pulled a second in
// and plugged back two seconds later. The link search ends within
// moments of the plug, telling the operator that the machine lost its position; the machine
// standing by is neither moved nor given a number, and nothing is struck in the new count.
TEST(SearchAfterATest, OverTheProcessesTheMachineBackWithoutItsNumberIsFound) {
  testing::TempDir temp;
  const std::filesystem::path work = temp.path / "workshop";
  std::filesystem::create_directories(work);
  testing::SimProcess sim(
      {LUMARK_SIM_EXECUTABLE, "--dir", (work / "machines").string(), "--count", "2", "--speed", "20"});
  ASSERT_TRUE(sim.WaitUntilServing());
  OperatorProcess program(LUMARK_SOAK_OPERATOR, work, [](const std::string&) {});
  ASSERT_TRUE(program.Start());
  program.Act("ok");  // the first start's note on the default settings
  program.Act("select 0");
  const std::optional<std::string> selected = program.Expect("selected ", kPatienceMs);
  ASSERT_TRUE(selected.has_value());
  ASSERT_EQ(selected->rfind("selected 0", 0), 0u) << *selected;
  program.Act("ok");

  // A test that asks the machine nothing at its end, such as a motor stage step, leaves the link up;
  // the machine switched off and on then has no number, and nothing notices it until it is asked.
  program.Act("test rectangle");
  ASSERT_TRUE(WaitUntil(
      program, [](const Seen& s) { return s.busy; }, kPatienceMs));
  Watch(program, 500);
  program.Act("cancel");
  ASSERT_TRUE(program.Expect("done test rectangle", kPatienceMs).has_value());
  Watch(program, 500);
  sim.Say("power 0");
  const std::vector<std::string> afterTheTest = MachineLines(sim, 2);
  ASSERT_EQ(afterTheTest.size(), 2u);
  EXPECT_NE(afterTheTest[0].find("number 255"), std::string::npos) << afterTheTest[0];

  Watch(program, 500);  // the controls come back with the next tick
  program.Act("test generator");
  ASSERT_TRUE(WaitUntil(
      program, [](const Seen& s) { return s.busy; }, kPatienceMs));
  Watch(program, 1000);
  sim.Say("unplug 0");
  ASSERT_TRUE(WaitUntil(
      program, [](const Seen& s) { return s.recovering; }, kPatienceMs));
  Watch(program, 2000);
  const std::vector<std::string> atThePlug = MachineLines(sim, 2);
  ASSERT_EQ(atThePlug.size(), 2u);
  EXPECT_EQ(atThePlug[0].find("strikes 0"), std::string::npos) << "the generator struck: " << atThePlug[0];
  sim.Say("plug 0");
  const auto pluggedAt = Clock::now();
  const bool ended = WaitUntil(
      program, [](const Seen& s) { return !s.recovering; }, kPatienceMs);
  const auto searchMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pluggedAt).count();
  ASSERT_TRUE(ended) << "still searching " << kPatienceMs << " ms after the plug";
  EXPECT_LT(searchMs, 3000);
  Watch(program, 500);
  const Seen seen = program.seen();
  EXPECT_EQ(seen.link, 100);
  EXPECT_NE(seen.message.find(kPositionLost), std::string::npos) << seen.message;
  program.Act("cancel");  // the generator has ended with the link already, or ends now
  Watch(program, 1000);

  const std::vector<std::string> atTheEnd = MachineLines(sim, 2);
  ASSERT_EQ(atTheEnd.size(), 2u);
  EXPECT_EQ(atTheEnd[0].substr(atTheEnd[0].find(", strikes")),
            atThePlug[0].substr(atThePlug[0].find(", strikes")))
      << "nothing struck in the new count";
  EXPECT_NE(atTheEnd[1].find("x 0, y 0, number 255"), std::string::npos) << atTheEnd[1];
  EXPECT_NE(atTheEnd[1].find("strikes 0"), std::string::npos) << atTheEnd[1];
  std::cout << "the search ended " << searchMs << " ms after the plug; " << atThePlug[0] << "\n";

  program.Act("close");
  WaitUntil(
      program, [](const Seen&) { return false; }, 5000);
  sim.Say("quit");
  int exitStatus = -1;
  sim.OutputUntilExit(&exitStatus);
  EXPECT_EQ(exitStatus, 0);
}

}  // namespace
}  // namespace lumark::psoak
