/*
 * Checks the simulator's text going in and out: command-line options, one-line commands, the
 * report line and file names for each machine. Both parsers return an optional and fill an error
 * string, so the tests look at the two together: a value, or nothing plus a reason. A blank
 * command is the exception and gives neither. The paths are only compared as strings; no file is
 * opened.
 */
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimReport.h"

namespace sim {
namespace {

std::optional<SimOptions> Parse(std::vector<std::string> args, std::string* error) {
  return ParseSimOptions(args, error);
}

TEST(SimOptions, DefaultsAndEveryOption) {
  std::string error;
  const auto defaults = Parse({}, &error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->count, 1);
  EXPECT_EQ(defaults->firmware, 55);
  EXPECT_EQ(defaults->speed, 1.0);
  EXPECT_EQ(defaults->bufferBytes, 256u);
  EXPECT_TRUE(defaults->dir.empty());

  // Mixes both spellings, "--count" "3" as two arguments and "--firmware=53" as one.
  const auto all = Parse({"--count", "3", "--firmware=53", "--speed", "2.5", "--buffer", "64", "--dir", "/d",
                          "--strike-log", "s.txt", "--workpiece=w.png"},
                         &error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(all->count, 3);
  EXPECT_EQ(all->firmware, 53);
  EXPECT_EQ(all->speed, 2.5);
  EXPECT_EQ(all->bufferBytes, 64u);
  EXPECT_EQ(all->dir, "/d");
  EXPECT_EQ(all->strikeLog, "s.txt");
  EXPECT_EQ(all->workpiece, "w.png");
}

TEST(SimOptions, BadCommandLinesAreRefusedWithTheReason) {
  // "nan" needs a refusal of its own, since a test such as speed <= 0 is false for it. "2x" begins
  // with a valid number, so the text must be read to its end.
  const std::vector<std::vector<std::string>> bad = {
      {"--count", "0"},  {"--count", "17"},  {"--firmware", "56"}, {"--speed", "0"},
      {"--speed", "-2"}, {"--speed", "nan"}, {"--buffer", "0"},    {"--buffer", "65536"},
      {"--count", "2x"}, {"--count"},        {"--colour", "red"},  {"--dir", ""},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(Parse(args, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(SimCommands, LinesAndTheirMistakes) {
  struct Case {
    std::string line;
    SimCommand::Kind kind;
    int machine;
    int64_t value;
  };
  // -1 marks a part that was not typed, which keeps "plug 1" apart from "plug 1 15".
  const std::vector<Case> good = {
      {"status", SimCommand::Kind::Status, -1, -1},       {"  quit  ", SimCommand::Kind::Quit, -1, -1},
      {"unplug 3", SimCommand::Kind::Unplug, 3, -1},      {"plug 1", SimCommand::Kind::Plug, 1, -1},
      {"plug 1 15", SimCommand::Kind::Plug, 1, 15},       {"power 0", SimCommand::Kind::Power, 0, -1},
      {"stall 0 1500", SimCommand::Kind::Stall, 0, 1500}, {"noise 2 9", SimCommand::Kind::Noise, 2, 9},
      {"cpufail 4", SimCommand::Kind::CpuFail, 4, -1},    {"garble 1", SimCommand::Kind::Garble, 1, -1},
  };
  for (const Case& c : good) {
    std::string error;
    const auto command = ParseSimCommand(c.line, &error);
    ASSERT_TRUE(command) << c.line << ": " << error;
    EXPECT_EQ(command->kind, c.kind) << c.line;
    EXPECT_EQ(command->machine, c.machine) << c.line;
    EXPECT_EQ(command->value, c.value) << c.line;
  }
  for (const std::string line :
       {"plug", "plug 1 16", "stall 0", "unplug x", "unplug 16", "status 1", "fly 1", "garble"}) {
    std::string error;
    EXPECT_FALSE(ParseSimCommand(line, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
  // Starts from "old" to show that a blank line clears the error, so a caller can tell it from a
  // mistake.
  std::string error = "old";
  EXPECT_FALSE(ParseSimCommand("   ", &error));
  EXPECT_TRUE(error.empty());
}

TEST(SimReport, ReportLineAndFileNames) {
  MachineCounters c;
  c.strikes = 5;
  c.doubleStrikes = 1;
  c.moves = 4;
  c.bytesIn = 40;
  c.checkErrors = 2;
  // The report cuts down to whole milliseconds and does not round: 12,999 gives 12.
  c.busyUs = 12'999;
  c.starvedUs = 1'000;
  EXPECT_EQ(ReportLine(3, c),
            "{\"index\":3,\"strikes\":5,\"double_strikes\":1,\"moves\":4,\"bytes_in\":40,\"check_errors\":2,"
            "\"busy_ms\":12,\"starved_ms\":1}");
  EXPECT_EQ(FileForMachine("/w/log.txt", 3, 1), "/w/log.txt");
  // With several machines the two-digit index goes before the extension, or at the end when there
  // is none.
  EXPECT_EQ(FileForMachine("/w/log.txt", 3, 4), "/w/log-03.txt");
  EXPECT_EQ(FileForMachine("pic", 12, 16), "pic-12");
}

}  // namespace
}  // namespace sim
