// The dry run of a job on a photograph's dot map, in both orders, one after the other on one core:
// its time, the machine time it predicts, and the peak memory. Then the window's side: the
// estimates computed on worker threads while the window's timer polls them every 100 ms, with the
// longest a poll held the main thread. Run by dry_run.sh, which makes the photograph.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "estimate/DryRun.h"
#include "estimate/DryRunPlatform.h"
#include "estimate/EstimateText.h"
#include "estimate/JobEstimates.h"
#include "picture/Bmp.h"
#include "picture/Halftone.h"
#include "program/Program.h"
#include "sim/VirtualBus.h"
#include "sim/VirtualBusDriver.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumark::ControlName;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The picture's dot map as the program makes it: the bitmap's tones and the halftone.
bool LoadMap(const char* path, lumark::State& s) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const lumark::BmpHeader header = lumark::ReadBmpHeader(file);
  if (header.verdict != lumark::BmpVerdict::Readable) return false;
  s.W = header.width;
  s.H = header.height;
  s.Tones.assign(static_cast<std::size_t>(s.W) * static_cast<std::size_t>(s.H) + 1, 0);
  lumark::DecodeBmpTones(file, header, s.Tones);
  lumark::Halftone(s.Tones, s.W, s.H);
  s.Pending.assign(s.Tones.size(), 0);
  s.Qualy = 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dry-run PICTURE.bmp\n");
    return 1;
  }
  // The program the operator has open, with the picture's map and the default settings.
  lumark::DryRunPlatform platform;
  sim::VirtualBus bus{platform.clock()};
  sim::VirtualBusDriver driver{bus};
  lumark::Program program(platform, driver);
  program.lifecycle.Form_Load();
  program.message.Hide();
  if (!LoadMap(argv[1], program.state)) {
    std::fprintf(stderr, "dry-run: %s is no bitmap the program reads\n", argv[1]);
    return 1;
  }
  program.state.MemPath = (platform.ProgramFolder() / "picture.mem").string();
  std::printf("map %d x %d, %.1f MB peak before the dry runs\n", program.state.W, program.state.H,
              PeakMegabytes());

  const lumark::JobCopy job = lumark::JobCopy::Of(program, false);
  double total = 0;
  for (lumark::JobOrder order : {lumark::JobOrder::Printer, lumark::JobOrder::Plotter}) {
    const auto began = Clock::now();
    const lumark::DryRunResult result = lumark::DryRun(job, order);
    const double took = Seconds(Clock::now() - began);
    total += took;
    std::printf("%-8s %6.2f s  machine time %s, %s%s\n",
                order == lumark::JobOrder::Printer ? "printer" : "plotter", took,
                lumark::DurationText(result.machineUs).c_str(), lumark::StrikesText(result.strikes).c_str(),
                result.complete ? "" : " (NOT complete)");
  }
  const double peak = PeakMegabytes();
  std::printf("both orders %.2f s (goal under 5 s), peak memory %.1f MB\n", total, peak);

  // The window's timer runs the main tick and polls the estimates every 100 ms while a worker
  // thread computes them.
  lumark::JobEstimates estimates;
  double longestTick = 0;
  const auto began = Clock::now();
  do {
    const auto tickBegan = Clock::now();
    program.tick.Timer_Timer();
    estimates.Poll(program);
    longestTick = std::max(longestTick, Seconds(Clock::now() - tickBegan));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (estimates.Computing());
  estimates.Poll(program);
  std::printf("window: both estimates in %.2f s, the main tick held at most %.1f ms (goal under 100 ms)\n",
              Seconds(Clock::now() - began), longestTick * 1000);
  std::printf("hint of \"Старт\": %s\n", program.window(ControlName::Engrave, 0).hint.c_str());
  return 0;
}
