/*
 * Runs the program's start-up and close against a simulated machine. Closing ends in a thrown
 * ProgramEnded, which leaves the harness intact, so the tests can then look at the bytes sent, the
 * saved files and where the machine came to rest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "job/AutosaveLayout.h"
#include "support/MachineHarness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;
using Bytes = std::vector<uint8_t>;
using testing::MachineHarness;
using testing::ProgramEnded;

// Start-up, the machine chosen on the selection panel.
void StartOnline(MachineHarness& h) {
  // The machine has to be there before Form_Load, which lists what it finds.
  h.AddMachine(0);
  h.program.lifecycle.Form_Load();
  h.program.tick.Main();
  h.program.Click(N::Connect, 1);
  h.program.Click(N::SellB);
  ASSERT_EQ(h.state.LinkCode, link_code::kOnline);
}

// Binary mode keeps "\r\n" and zero bytes as they are in the file. A file that cannot be opened
// reads as empty.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StartAndClose, StartUpListsTheMachinesWithoutConnecting) {
  MachineHarness h;
  h.AddMachine(0);
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window(N::StanList).items, std::vector<std::string>{" 1 - Готов 125 dpi"});
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  h.platform.RunFor(1000);
  EXPECT_EQ(h.window(N::Stt).caption.rfind("Станок: не выбран\r", 0), 0u);
  EXPECT_FALSE(h.machine(0).DrivesOn());
}

TEST(StartAndClose, ClosingWithAMachineOnlineSwitchesItOffAndSavesTheSettings) {
  MachineHarness h;
  StartOnline(h);
  const fs::path conf = h.platform.ProgramFolder() / "conf.ini";
  // Removed so that the text found later can only come from the close; the wire is cleared below
  // for the same reason.
  fs::remove(conf);
  h.window(N::WYZ).text = "7";
  h.wire.Clear();

  EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), ProgramEnded);
  EXPECT_EQ(h.wire.WrittenTo(0), (Bytes{97, 0, 0, 0, 96, 97, 0}));
  EXPECT_EQ(h.state.LinkCode, link_code::kNoMachine);
  EXPECT_NE(FileText(conf).find("= 7\r\n"), std::string::npos);
  EXPECT_EQ(h.state.StrikeTimes[0], 7000);
}

TEST(StartAndClose, ClosingDuringAJobTakesTheCarriageBackAndKeepsTheAutosave) {
  MachineHarness h;
  StartOnline(h);
  State& s = h.state;
  s.W = 20;
  s.H = 10;
  s.Tones.assign(201, 255);
  s.Pending.assign(201, 3);
  s.MemPath = (h.platform.ProgramFolder() / "job.mem").string();
  ASSERT_TRUE(h.program.autosave.OpenJobFile());
  s.JobState = 1;
  s.JobStartX = 4;
  s.JobStartY = 3;
  h.program.carriage.MoveTo(12, 7, Strike::Yes);

  // The close waits for the machine to answer: its confirmation of the strike it held is recorded.
  EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), ProgramEnded);
  EXPECT_EQ(s.MemOpen, 0);
  EXPECT_EQ(s.SavedCount, 1);
  const std::string file = FileText(s.MemPath);
  // Makes sure the first done entry is complete before substr reads it.
  ASSERT_GE(file.size(), static_cast<std::size_t>(autosave_layout::DoneEntryAt(20, 10, 1)));
  // The explicit length is needed because the literal holds zero bytes, at which the string would
  // otherwise end.
  EXPECT_EQ(file.substr(0, 4), std::string("\x01\0\0\0", 4));  // the done count
  EXPECT_EQ(file.substr(static_cast<std::size_t>(autosave_layout::DoneEntryAt(20, 10, 0)), 4),
            std::string("\x98\0\0\0", 4));                                // dot 12 + 7 * 20
  EXPECT_EQ(file.substr(12, 8), std::string("\x04\0\0\0\x03\0\0\0", 8));  // the cursor, at the start point
  h.platform.RunFor(500);
  // The machine counts two steps a dot here, so the start point (4, 3) is (8, 6).
  EXPECT_EQ(h.machine(0).X(), 8);
  EXPECT_EQ(h.machine(0).Y(), 6);
  EXPECT_FALSE(h.machine(0).DrivesOn());
  // Only the strike at (12, 7) left a mark; the way back made none.
  EXPECT_EQ(h.Workpiece().size(), 1u);
}

}  // namespace
}  // namespace lumark
