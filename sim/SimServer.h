#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "link/SimFrames.h"
#include "link/UniqueFd.h"
#include "sim/Machine.h"
#include "sim/SimOptions.h"

namespace sim {

// lumark-sim's work: the machines in real time (times the speed factor), each on its socket in the
// directory, one program connection per machine, and the line commands on standard input.
class SimServer {
 public:
  // How long a machine is away after a port cycle.
  static constexpr std::chrono::milliseconds kPortCycle{200};

  SimServer(SimOptions options, std::filesystem::path dir);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Listens on every machine's socket; false with the reason.
  bool Start(std::string* error);
  // Serves until quit, the end of input or a signal on `signalFd` (a signalfd, or -1).
  void Run(int signalFd);
  // Each machine's figures as a JSON line on `out`, and the strike logs and pictures asked for.
  bool Report(std::ostream& out, std::string* error);

 private:
  using Clock = std::chrono::steady_clock;

  struct Served {
    int name = 0;       // how the commands call it: its place at start
    int place = -1;     // its socket's place; -1 while unplugged
    int lastPlace = 0;  // where "plug N" puts it back
    Machine machine;
    lumark::UniqueFd listener;
    lumark::UniqueFd client;
    lumark::simlink::FrameReader reader;
    std::vector<uint8_t> outgoing;  // frames the client has not taken yet
    uint32_t creditOut = 0;         // credit granted and not yet used
    bool away = false;              // port cycled, back at `backAt`
    Clock::time_point backAt;
  };

  int64_t MachineNowUs() const;
  void Advance();
  void Flush(Served& s);
  bool Listen(Served& s, int place, std::string* error);
  // The machine drops off the bus: the connection closes and the chip forgets what it held.
  void Leave(Served& s);
  void Accept(Served& s);
  void ReadClient(Served& s);
  void Handle(Served& s, const lumark::simlink::Frame& frame);
  void Drop(Served& s, const std::string& why);
  void ReadInput();
  void Execute(const SimCommand& command);
  void PrintStatus();
  int PollTimeoutMs() const;
  std::filesystem::path SocketPath(int place) const;
  bool PlaceTaken(int place) const;

  SimOptions options_;
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<Served>> machines_;
  Clock::time_point start_;
  std::mt19937 noise_{1};
  std::string input_;
  bool inputOpen_ = true;
  bool quit_ = false;
};

}  // namespace sim
