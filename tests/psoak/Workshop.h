#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "psoak/OperatorProcess.h"
#include "support/EngravingHarness.h"
#include "support/SimProcess.h"

namespace lumark::psoak {

// Strikes a machine can hold unconfirmed: its receive buffer (256 bytes) full of the shortest move
// (4 bytes) and strike (1), and the one it is executing.
inline constexpr int kStrikesInFlight = 256 / (4 + 1) + 1;

// lumark-sim with one machine and the operator's program (the program with its window on Qt's
// offscreen platform, on its own event loop, over the simulator's sockets) in a folder of their own,
// for one job. Every wait is bounded, and none is waited out when all is well.
class Workshop {
 public:
  Workshop(std::filesystem::path work, double speed);

  // The picture and its dot map, the machine, the program with the picture loaded, the order chosen,
  // the machine selected and the start point set.
  void SetUp(const std::vector<uint8_t>& bmp, bool plotter);
  // "Выбор станка", the list afresh, "Выбрать".
  void Select();
  // A line command to lumark-sim.
  void Tell(const std::string& command) { sim_->Say(command); }

  // Reads the program's state lines until `done` holds; false when the time runs out or the program
  // ended.
  bool WaitUntil(const std::function<bool(const Seen&)>& done, int timeoutMs);
  // Lets the program search for the machine for this long; false when it is not searching then.
  bool SearchFor(int ms);
  // Reads what the program says until it has ended; false when it does not end in time.
  bool WaitForItsEnd();

  // The program started again, the machine selected, the file loaded from the restore list,
  // "Продолжить" and the job to its end.
  void ResumeFromTheFile();
  // The job ended complete: "Гравировка выполнена", its autosave file deleted.
  bool CalledDone() const;

  // The machine's strike log against the map, once lumark-sim has ended.
  testing::Tally Workpiece();

  std::size_t Dots() const { return dots_.size(); }
  OperatorProcess& program() { return program_; }

 private:
  std::filesystem::path work_;
  double speed_;
  OperatorProcess program_;
  std::unique_ptr<testing::SimProcess> sim_;
  std::vector<testing::Dot> dots_;
  std::string memFile_;
};

}  // namespace lumark::psoak
