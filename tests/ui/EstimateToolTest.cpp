/*
 * Runs lumark-tool's estimate command through a shell and checks its exit status and standard
 * output. One test repeats the dry runs in-process on the same picture and expects the JSON line
 * to carry the same figures; the other checks the Russian text and the statuses of refused input.
 * Runs sharing a folder overwrite each other's output files, so the output is read back before the
 * next run starts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "estimate/DryRun.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string output;
};

// lumark-tool estimate ARGUMENTS, as a process; what it writes to standard output.
ToolRun Estimate(const std::string& arguments, const fs::path& folder) {
  const fs::path output = folder / "output.txt";
  // The arguments go to the shell as they stand, so callers put their own single quotes around
  // paths.
  const std::string command = std::string(LUMARK_TOOL_PATH) + " estimate " + arguments + " >'" +
                              output.string() + "' 2>'" + (folder / "errors.txt").string() + "'";
  const int raw = std::system(command.c_str());
  const auto bytes = testing::ReadFile(output);
  // -1 means the shell did not exit normally; it matches no status expected below.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(bytes.begin(), bytes.end())};
}

std::vector<uint8_t> Picture() {
  // Greys run from 50 to 239, so the cast to a byte loses nothing: at (49, 39), 597 % 190 = 27
  // gives 77.
  return testing::Bmp24(50, 40, [](int32_t x, int32_t y) {
    const auto grey = static_cast<uint8_t>(50 + (x * 9 + y * 4) % 190);
    return testing::Bgr{grey, grey, grey};
  });
}

TEST(EstimateTool, PrintsTheDryRunOfBothOrdersAsAJsonLine) {
  testing::EngravingHarness h;
  const fs::path folder = h.platform.ProgramFolder();
  const fs::path picture = folder / "in.bmp";
  testing::WriteFile(picture, Picture());
  h.LoadPicture(Picture());
  // Must agree with --start 3 4 below, and be set before the job is taken from the program.
  h.state().Xcur = 3;
  h.state().Ycur = 4;
  const JobCopy job = JobCopy::Of(h.program(), false);
  const DryRunResult printer = DryRun(job, JobOrder::Printer);
  const DryRunResult plotter = DryRun(job, JobOrder::Plotter);

  const ToolRun run = Estimate("'" + picture.string() + "' --start 3 4 --json", folder);
  ASSERT_EQ(run.status, 0) << run.output;
  // Rounds to the nearest millisecond: 1499 us gives 1, 1500 us gives 2.
  const auto ms = [](const DryRunResult& r) { return std::to_string((r.machineUs + 500) / 1000); };
  EXPECT_EQ(run.output, "{\"width\":50,\"height\":40,\"start\":[3,4],\"printer\":{\"machine_ms\":" +
                            ms(printer) + ",\"strikes\":" + std::to_string(printer.strikes) +
                            ",\"complete\":true},\"plotter\":{\"machine_ms\":" + ms(plotter) +
                            ",\"strikes\":" + std::to_string(plotter.strikes) + ",\"complete\":true}}\n");
}

TEST(EstimateTool, PrintsTheAskedOrderForAPersonAndRefusesWhatItCannotUse) {
  testing::FakePlatform platform;  // a temporary folder
  const fs::path folder = platform.ProgramFolder();
  const fs::path picture = folder / "in.bmp";
  testing::WriteFile(picture, Picture());

  const ToolRun plotter = Estimate("--order plotter '" + picture.string() + "'", folder);
  ASSERT_EQ(plotter.status, 0);
  // With no --start given, the expected start is half the width of 50, in row 0.
  EXPECT_NE(plotter.output.find(": 50 × 40 точек, старт в точке (25, 0)\nПлоттер: "), std::string::npos)
      << plotter.output;
  EXPECT_NE(plotter.output.find(" работы станка, "), std::string::npos);
  EXPECT_EQ(plotter.output.find("Принтер"), std::string::npos);

  const fs::path text = folder / "not-a-picture.bmp";
  testing::WriteFile(text, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(Estimate("'" + text.string() + "'", folder).status, 2);
  // A plain open for reading would block until a writer came, and std::system has no time limit.
  const fs::path fifo = folder / "nobody-writes.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Estimate("'" + fifo.string() + "'", folder).status, 2) << "refused at once, not waited on";
  // Status 1 is for wrong arguments, 2 for a file that cannot be used; the picture named here is a
  // good one.
  for (const std::string& wrong :
       {std::string(""), "--order diagonal '" + picture.string() + "'",
        "'" + picture.string() + "' --start 3", "'" + picture.string() + "' --start -1 2"})
    EXPECT_EQ(Estimate(wrong, folder).status, 1) << wrong;
}

}  // namespace
}  // namespace lumark
