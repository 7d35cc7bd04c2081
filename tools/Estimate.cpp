#include "tools/Estimate.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <vector>

#include "estimate/DryRun.h"
#include "estimate/DryRunPlatform.h"
#include "estimate/EstimateText.h"
#include "link/NoDeviceDriver.h"
#include "program/Program.h"

#include "qtpicture/QtPictureCodec.h"
#include "tools/StopOnSignals.h"

namespace lumark::tool {

namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kUsage = 1;
constexpr int kRefused = 2;

constexpr char kUsageText[] =
    "Использование: lumark-tool estimate ВХОД [--order printer|plotter] [--conf ФАЙЛ] [--start X Y] "
    "[--json]\n";

struct Options {
  std::string input;
  // Every order is estimated unless --order replaces the list with a single one.
  std::vector<JobOrder> orders{kJobOrders.begin(), kJobOrders.end()};
  std::string conf;
  std::optional<std::pair<int32_t, int32_t>> start;
  bool json = false;
};

// Accepts only a whole, non-negative decimal number: "12px" leaves ptr short of the end, "" and
// "+5" do not parse, and a number too big for int32_t gives an error. The target may already be
// changed when "-1" is refused.
bool ParseDot(const std::string& text, int32_t* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && ptr == end && *value >= 0;
}

std::optional<Options> Parse(std::span<const std::string> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // How many arguments follow this one. An option short of its values matches no branch above
    // the last, so "--start 5" at the end is refused. A repeated option takes its last value, but
    // a second input is refused.
    const std::size_t left = arguments.size() - i - 1;
    if (a == "--order" && left >= 1) {
      const std::string& name = arguments[++i];
      const auto order = std::find_if(kJobOrders.begin(), kJobOrders.end(),
                                      [&](JobOrder each) { return OrderName(each) == name; });
      if (order == kJobOrders.end()) return std::nullopt;
      options.orders = {*order};
    } else if (a == "--conf" && left >= 1) {
      options.conf = arguments[++i];
    } else if (a == "--start" && left >= 2) {
      int32_t x = 0, y = 0;
      if (!ParseDot(arguments[i + 1], &x) || !ParseDot(arguments[i + 2], &y)) return std::nullopt;
      options.start = {x, y};
      i += 2;
    } else if (a == "--json") {
      options.json = true;
    } else if (options.input.empty() && !a.starts_with("--")) {
      options.input = a;
    } else {
      return std::nullopt;
    }
  }
  if (options.input.empty()) return std::nullopt;
  return options;
}

// The program's platform without a window, with the program's own picture loader.
class ToolPlatform : public DryRunPlatform {
 public:
  explicit ToolPlatform(const std::atomic<bool>& stop) : DryRunPlatform({}, &stop) {}
  bool OpenPicture(int file) override { return codec_.OpenPicture(file); }
  bool CanOpenPicture(int file) override { return codec_.CanOpenPicture(file); }
  bool SavePictureAsBmp(const fs::path& file) override { return codec_.SavePictureAsBmp(file); }
  void ClearPicture() override { codec_.ClearPicture(); }

 private:
  // Shared by the three calls above, so a picture opened by one is there for the next to save or
  // clear.
  QtPictureCodec codec_;
};

// The dry runs of the orders, each on a thread of its own: each owns its program, platform and
// virtual machine, so they share nothing but the job they copy. A stop (DryRunStopped) or a failure
// of one comes out here once all have ended.
std::vector<DryRunResult> DryRunsSideBySide(const JobCopy& job, std::span<const JobOrder> orders,
                                            const std::atomic<bool>& stop) {
  std::vector<std::future<DryRunResult>> runs;
  for (const JobOrder order : orders)
    runs.push_back(
        std::async(std::launch::async, [&job, order, &stop] { return DryRun(job, order, &stop); }));
  for (const auto& run : runs)
    run.wait();
  std::vector<DryRunResult> results;
  for (auto& run : runs)
    results.push_back(run.get());
  return results;
}

// The estimate of the options' job; throws DryRunStopped once `stop` is set.
int EstimateUntilStopped(const Options& options, const std::atomic<bool>& stop) {
  ToolPlatform platform(stop);
  if (!options.conf.empty()) {
    std::error_code error;
    fs::copy_file(options.conf, platform.ProgramFolder() / "conf.ini", error);
    if (error) {
      std::cerr << options.conf << ": не удалось прочитать файл настроек\n";
      return kUsage;
    }
  }
  NoDeviceDriver noMachine;
  Program program(platform, noMachine);
  program.lifecycle.Form_Load();
  program.message.Hide();

  // The program's own load: the same guards, the same halftone, the start point it gives a picture.
  program.state.PicturePath = options.input;
  program.tick.Main();
  const State& s = program.state;
  // A refused file leaves a message, or the sketch box at the single pixel the load begins with.
  if (program.window.message.visible || s.MemPath.empty() || program.window(ControlName::Lp).width <= 1) {
    std::cerr << options.input << ": Лумарк не может открыть данный файл\n";
    return kRefused;
  }
  if (options.start) {
    program.state.Xcur = options.start->first;
    program.state.Ycur = options.start->second;
  }

  const JobCopy job = JobCopy::Of(program, false);
  const std::vector<DryRunResult> results = DryRunsSideBySide(job, options.orders, stop);

  if (options.json) {
    std::string line = "{\"width\":" + std::to_string(s.W) + ",\"height\":" + std::to_string(s.H) +
                       ",\"start\":[" + std::to_string(s.Xcur) + "," + std::to_string(s.Ycur) + "]";
    for (std::size_t i = 0; i < results.size(); ++i) {
      line += ",\"" + std::string(OrderName(options.orders[i])) +
              "\":{\"machine_ms\":" + std::to_string((results[i].machineUs + 500) / 1000) +
              ",\"strikes\":" + std::to_string(results[i].strikes) +
              ",\"complete\":" + (results[i].complete ? "true" : "false") + "}";
    }
    std::cout << line << "}\n";
  } else {
    std::cout << options.input << ": " << s.W << " × " << s.H << " точек, старт в точке (" << s.Xcur << ", "
              << s.Ycur << ")\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
      // The caption of the order's option.
      std::cout << program.window(ControlName::Sp, static_cast<int>(options.orders[i])).caption << ": "
                << DurationText(results[i].machineUs) << " работы станка, "
                << StrikesText(results[i].strikes);
      if (!results[i].complete) std::cout << " (гравировка не завершилась)";
      std::cout << '\n';
    }
  }
  return kDone;
}

}  // namespace

int Estimate(std::span<const std::string> arguments) {
  const std::optional<Options> options = Parse(arguments);
  if (!options) {
    std::cerr << kUsageText;
    return kUsage;
  }
  // Before the first temporary folder is made: a signal then ends the dry runs, whose folders go as
  // they unwind, rather than the process, which would leave them.
  const StopOnSignals ending;
  try {
    return EstimateUntilStopped(*options, ending.stop());
  } catch (const DryRunStopped&) {
    return StopOnSignals::kExitStatusBase + ending.signal();
  }
}

}  // namespace lumark::tool
