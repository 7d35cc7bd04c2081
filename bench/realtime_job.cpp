// realtime-job: the program as the operator runs it, with its real window (offscreen) on the real
// clock and the virtual machines of a running lumark-sim: a picture is loaded, the one machine is
// connected from the machine list and "Старт" is pressed. When the job has ended it prints one JSON
// line with the dots, the wall time, the program's CPU time over the job, and the flushes of the
// autosave file to the disk (how many, and the wall time spent waiting for them). Run by
// bench/realtime_job.sh, which starts lumark-sim and reads the machine's side from its report.
//
// usage: realtime-job SIM_DIR PROGRAM_FOLDER [WIDTH HEIGHT]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "link/SimDriver.h"
#include "program/Program.h"
#include "support/BmpFiles.h"
#include "ui/MainWindow.h"
#include "ui/QtPlatform.h"

namespace {

using lumark::ControlName;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The window's event loop for a while, as an operator's pause between two clicks.
void RunEvents(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A shaded portrait-like picture: brighter towards the middle, so the halftone leaves a dense field
// of dots with sparser rows at the edges.
std::vector<uint8_t> Picture(int32_t W, int32_t H) {
  return lumark::testing::Bmp24(W, H, [W, H](int32_t x, int32_t y) {
    const double dx = (x - W / 2.0) / W;
    const double dy = (y - H / 2.0) / H;
    const double light = 1.0 - 2.2 * (dx * dx + dy * dy);
    const auto grey = static_cast<uint8_t>(std::clamp(light, 0.0, 1.0) * 230 + 10);
    return lumark::testing::Bgr{grey, grey, grey};
  });
}

// The program's file layer, timing each flush of a file to the disk.
class TimedFiles : public lumark::FileSystem {
 public:
  int DataSync(int fd) override {
    const auto start = std::chrono::steady_clock::now();
    const int result = lumark::FileSystem::DataSync(fd);
    waited += std::chrono::steady_clock::now() - start;
    ++flushes;
    return result;
  }
  int flushes = 0;
  std::chrono::steady_clock::duration waited{};
};

class TimedPlatform : public lumark::QtPlatform {
 public:
  using QtPlatform::QtPlatform;
  lumark::FileSystem& Files() override { return files; }
  TimedFiles files;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: realtime-job SIM_DIR PROGRAM_FOLDER [WIDTH HEIGHT]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path simDir = argv[1];
  const std::filesystem::path folder = argv[2];
  const int32_t W = argc > 4 ? std::stoi(argv[3]) : 110;
  const int32_t H = argc > 4 ? std::stoi(argv[4]) : 80;
  std::filesystem::create_directories(folder);

  TimedPlatform platform(folder);
  lumark::SimDriver machines(simDir);
  lumark::Program program(platform, machines);
  lumark::MainWindow window(program);
  platform.AttachView(&window);
  window.Start();

  int status = 1;
  QTimer::singleShot(0, [&] {
    lumark::State& s = program.state;
    program.message.Hide();  // the first start's note on the default settings
    const std::filesystem::path picture = folder / "portrait.bmp";
    lumark::testing::WriteFile(picture, Picture(W, H));
    s.PicturePath = picture.string();
    program.tick.Main();

    program.Click(ControlName::Connect, 1);
    RunEvents(300);  // the next tick enables "Выбрать" for the ready machine
    program.Click(ControlName::SellB);
    if (s.LinkCode != lumark::link_code::kOnline) {
      std::fprintf(stderr, "realtime-job: no machine came online (code %d)\n", s.LinkCode);
      app.exit(1);
      return;
    }

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    program.Click(ControlName::Engrave, 0);
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    const bool completed = program.window.message.text.find("Гравировка выполнена") != std::string::npos;
    const double dots = s.ProgressTotal;
    const double flushMs = std::chrono::duration<double, std::milli>(platform.files.waited).count();
    std::printf(
        "{\"dots\":%.0f,\"struck\":%.0f,\"completed\":%s,\"wall_ms\":%.0f,\"cpu_ms\":%.1f,\"cpu_us_per_dot\":"
        "%.1f,\"flushes\":%d,\"flush_ms\":%.1f,\"flush_us_per_dot\":%.1f}\n",
        dots, s.ProgressDone, completed ? "true" : "false", wall * 1000, cpu * 1000,
        dots > 0 ? cpu * 1e6 / dots : 0.0, platform.files.flushes, flushMs,
        dots > 0 ? flushMs * 1e3 / dots : 0.0);
    std::fflush(stdout);
    status = completed ? 0 : 1;
    app.exit(status);
  });
  return QApplication::exec();
}
