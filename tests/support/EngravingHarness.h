#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/Program.h"
#include "sim/VirtualBus.h"
#include "sim/VirtualBusDriver.h"
#include "support/BmpFiles.h"
#include "support/FakePlatform.h"
#include "support/RecordingDriver.h"

namespace lumark::testing {

// A dot of the map.
struct Dot {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Dot&, const Dot&) = default;
  friend bool operator<(const Dot& a, const Dot& b) { return std::pair{a.y, a.x} < std::pair{b.y, b.x}; }
};

// What the workpiece shows of a job, against the map it was meant to engrave: the dots struck more
// than once, the dots never struck, and strikes where the map has nothing to strike.
struct Tally {
  int twice = 0;
  int never = 0;
  int stray = 0;
  friend bool operator==(const Tally&, const Tally&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Tally& t) {
  return out << "{twice " << t.twice << ", never " << t.never << ", stray " << t.stray << "}";
}

// Where the needle came down, in machine units (two a dot at Qualy 1).
struct NeedlePoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Strikes against the dots they were meant for: the dots struck more than once, the dots never
// struck, and strikes where the map has nothing to strike.
inline Tally TallyStrikes(const std::vector<NeedlePoint>& strikes, const std::vector<Dot>& toStrike) {
  std::map<Dot, int> times;
  int stray = 0;
  for (const NeedlePoint& strike : strikes) {
    if (strike.x % 2 != 0 || strike.y % 2 != 0) {
      ++stray;
      continue;
    }
    ++times[{strike.x / 2, strike.y / 2}];
  }
  Tally tally;
  for (const Dot& dot : toStrike) {
    const auto it = times.find(dot);
    if (it == times.end()) {
      ++tally.never;
      continue;
    }
    if (it->second > 1) ++tally.twice;
    times.erase(it);
  }
  for (const auto& [dot, count] : times)
    stray += count;
  tally.stray = stray;
  return tally;
}

// The program as the operator runs it at the workshop, with one virtual machine on the bus at index
// 0, on virtual time: started, a picture loaded, the machine connected through the machine list,
// and a job started with a button. The program can be dropped without any of its shutdown, as when
// it is killed, and started again on the same program folder and the same machine.
class EngravingHarness {
 public:
  // `files`, when given, is the file layer of the program from its start on.
  explicit EngravingHarness(FileSystem* files = nullptr) : machine_(&bus.Add(0)) {
    platform.files = files;
    StartProgram();
  }
  ~EngravingHarness() { platform.SetTimer(nullptr); }

  // Form_Load; the message of the first start (the settings are the defaults) is closed.
  void StartProgram() {
    program_ = std::make_unique<Program>(platform, wire);
    platform.SetTimer([this] { program_->tick.Timer_Timer(); });
    program_->lifecycle.Form_Load();
    program_->message.Hide();
  }

  // The program is gone at once, with its job; the system closes the device it had open.
  void Kill() {
    const FtHandle handle = program_->state.DevHandle;
    platform.SetTimer(nullptr);
    program_.reset();
    driver.FT_Close(handle);
  }

  Program& program() { return *program_; }
  // False between Kill and the next StartProgram.
  bool Started() const { return program_ != nullptr; }
  State& state() { return program_->state; }
  WindowModel& window() { return program_->window; }
  // The machine, plugged in or not, run up to now.
  sim::Machine& machine() {
    bus.Sync();
    return *machine_;
  }

  // The picture, as a BMP file handed to the next main tick.
  void LoadPicture(const std::vector<uint8_t>& bmp) {
    const std::filesystem::path file = platform.ProgramFolder() / "picture.bmp";
    WriteFile(file, bmp);
    state().PicturePath = file.string();
    program_->tick.Main();
  }

  // The selection panel, the first row of the machine list (listed afresh when asked) and "Выбрать".
  void Connect(bool listAgain = false) {
    program_->Click(ControlName::Connect, 1);
    if (listAgain) {
      platform.RunFor(150);
      program_->Click(ControlName::RefList);
    }
    platform.RunFor(150);  // the next tick enables "Выбрать" for the ready row
    program_->Click(ControlName::SellB);
  }

  void ChooseOrder(bool plotter) {
    window()(ControlName::Sp, 0).value = plotter ? 0 : 1;
    window()(ControlName::Sp, 1).value = plotter ? 1 : 0;
    program_->Click(ControlName::Sp, plotter ? 1 : 0);
  }

  // "Старт" (0) or "Продолжить" (1); returns when the job has ended.
  void Engrave(int index) {
    platform.RunFor(150);  // the controls follow the last operation
    program_->Click(ControlName::Engrave, index);
  }

  // Lets the machine work off everything it holds.
  void LetTheMachineFinish() {
    platform.RunUntil([&] { return !machine().Executing() && machine().BufferedIn() == 0; }, 600000);
  }

  // The dots the map has to strike: every dot whose tone is not 0.
  std::vector<Dot> DotsToStrike() const {
    const State& s = program_->state;
    std::vector<Dot> dots;
    for (int32_t y = 0; y < s.H; ++y)
      for (int32_t x = 0; x < s.W; ++x)
        if (s.Tones[static_cast<std::size_t>(x + y * s.W)] != 0) dots.push_back({x, y});
    return dots;
  }

  // The workpiece's strikes as dots (Qualy 1: two machine units a dot), in the order struck.
  std::vector<Dot> StruckDots() { return StruckDots(0); }
  // The same, from the n-th strike on.
  std::vector<Dot> StruckDots(std::size_t from) {
    std::vector<Dot> dots;
    const auto& strikes = machine().Workpiece();
    for (std::size_t i = from; i < strikes.size(); ++i)
      dots.push_back({strikes[i].x / 2, strikes[i].y / 2});
    return dots;
  }
  std::size_t Strikes() { return machine().Workpiece().size(); }

  // The workpiece against the dots to strike.
  Tally TallyWorkpiece(const std::vector<Dot>& toStrike) {
    std::vector<NeedlePoint> strikes;
    for (const sim::StrikeRecord& strike : machine().Workpiece())
      strikes.push_back({strike.x, strike.y});
    return TallyStrikes(strikes, toStrike);
  }

  // The restore panel opened ("Продолжить" is on it) and the first file of its list selected, as the
  // operator loads a broken job; returns the files the list offered.
  std::vector<std::string> LoadFirstFileOfTheRestoreList() { return LoadFileOfTheRestoreList(""); }
  // The same with the file of this name selected ("" the first); nothing is selected when the list
  // does not offer it.
  std::vector<std::string> LoadFileOfTheRestoreList(const std::string& name) {
    program_->Click(ControlName::VisSovm, 1);
    platform.RunFor(150);
    Control& list = window()(ControlName::File2);
    const std::vector<std::string> offered = list.items;
    const auto row = name.empty() ? offered.begin() : std::find(offered.begin(), offered.end(), name);
    if (row != offered.end()) {
      list.listIndex = static_cast<int>(row - offered.begin());
      program_->Click(ControlName::File2);
    }
    return offered;
  }

  // The autosave file as it stands.
  std::vector<uint8_t> MemFile(const std::string& path) const { return ReadFile(path); }

  FakePlatform platform;
  sim::VirtualBus bus{platform.clock()};
  sim::VirtualBusDriver driver{bus};
  RecordingDriver wire{driver};

 private:
  sim::Machine* machine_;
  std::unique_ptr<Program> program_;
};

}  // namespace lumark::testing
