#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <unordered_set>
#include <vector>

#include "sim/ByteQueue.h"

namespace sim {

struct MachineOptions {
  // Identity byte 3: 53 wants new firmware, 54 ready at 120 dpi, 55 ready at 125 dpi.
  uint8_t firmware = 55;
  // The bridge chip's receive buffer; the host can put bytes in only while it has room.
  std::size_t bufferBytes = 256;
  // Whether the workpiece keeps every strike (and so can count double strikes). A dry run that
  // wants only the machine's time goes without: it changes nothing the machine does.
  bool keepWorkpiece = true;
};

// One needle strike as the workpiece shows it: carriage position (machine units), the offsets in
// force and the machine time at which the needle came back.
struct StrikeRecord {
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t offsetX = 0;
  uint8_t offsetY = 0;
  int64_t timeUs = 0;
};

struct MachineCounters {
  int64_t strikes = 0;
  int64_t doubleStrikes = 0;  // strikes at a position that had been struck before
  int64_t moves = 0;
  int64_t bytesIn = 0;      // bytes the firmware took from the receive buffer
  int64_t checkErrors = 0;  // wrong check bytes and bytes that are no command
  int64_t busyUs = 0;       // working off bytes and executing commands
  int64_t starvedUs = 0;    // drives on with nothing to execute
};

// The engraving machine's firmware behind its USB bridge chip. The host puts bytes into the chip's
// receive buffer and takes the machine's messages out of its transmit side; the firmware works the
// commands off one after the other in machine time. Time moves only when the owner runs the machine
// to a moment (RunTo and friends), from one event to the next, so hours of work take milliseconds.
class Machine {
 public:
  // What the firmware needs to take one byte from the chip and decode it.
  static constexpr int64_t kByteUs = 20;
  // A command holding a full buffer this long tells the host to keep waiting (message 7).
  static constexpr int64_t kKeepWaitingUs = 1'000'000;
  // Timing registers after power-on (µs): strike, return, X step, Y step.
  static constexpr std::array<uint16_t, 4> kPowerOnRegisters{2000, 2000, 1000, 1000};
  static constexpr uint8_t kNoNumber = 255;
  // After a rejected command the firmware decodes again only behind this many 240s in a row (the
  // host answers message 6 with 128), or behind the identification sequence 242, 241, 247, 243,
  // 243, 244, 240 that the host sends to a machine before it asks who it is. No command holds more
  // than four 240s in a row (a move to 61680, 61680), nor the identification sequence, so a 240
  // among the data or check bytes of a command cannot end the wait.
  static constexpr int kResyncRun = 8;
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  explicit Machine(MachineOptions options = {}, int64_t nowUs = 0);

  // Machine time. Each Run call works off every event due up to its moment (or stops at the first
  // event that satisfies it) and returns the time the machine has reached.
  int64_t NowUs() const { return nowUs_; }
  int64_t RunTo(int64_t us);
  // Stops early once a message waits for the host.
  int64_t RunUntilOutput(int64_t deadlineUs);
  // Stops early once the receive buffer has room.
  int64_t RunUntilRoom(int64_t deadlineUs);
  // When the machine next changes anything without new input; kNever when it waits for input.
  int64_t NextEventUs() const;

  // The bridge chip, host side.
  std::size_t Room() const { return options_.bufferBytes - received_.size(); }
  std::size_t BufferedIn() const { return received_.size(); }
  // Takes as many bytes as there is room for; returns how many.
  std::size_t Receive(std::span<const uint8_t> bytes);
  std::size_t OutputWaiting() const { return sent_.size(); }
  std::size_t TakeOutput(std::span<uint8_t> into);
  void PurgeReceive() { received_.clear(); }
  void PurgeTransmit() { sent_.clear(); }

  // Power and faults.
  // Number 255, position 0, 0, power-on registers, drives and coil off, both chip buffers empty.
  // The workpiece and the counters stay: they describe what has happened to the workpiece.
  void PowerCycle();
  // The firmware freezes: it takes no bytes, sends nothing and its running command waits.
  void Stall(int64_t us);
  // Message 4, then the firmware is dead until a power cycle.
  void FailProcessor();
  // Bytes that appear on the line to the host without the firmware sending them.
  void InjectNoise(std::span<const uint8_t> bytes);
  // Noise on the line to the machine: the next command the firmware begins to decode arrives
  // garbled, so the firmware rejects it (message 6) and waits for the host's run of 240s.
  void GarbleNextCommand() { garbleNext_ = true; }

  // What a test may look at.
  uint16_t X() const { return x_; }
  uint16_t Y() const { return y_; }
  uint8_t Number() const { return number_; }
  uint8_t Firmware() const { return options_.firmware; }
  uint16_t Register(int i) const { return registers_.at(static_cast<std::size_t>(i)); }
  uint8_t OffsetX() const { return offsetX_; }
  uint8_t OffsetY() const { return offsetY_; }
  bool DrivesOn() const { return drivesOn_; }
  bool CoilOn() const { return coilOn_; }
  bool Failed() const { return failed_; }
  bool Executing() const { return busy_; }
  const std::vector<StrikeRecord>& Workpiece() const { return workpiece_; }
  const MachineCounters& Counters() const { return counters_; }

 private:
  enum class Until { Moment, Output, Room };
  // What happens when the command being worked off is done.
  enum class Completion { Nothing, Move, Strike, Identity, Reject };
  // The parser after a bad byte: it waits for the host's run of 240s, then skips the rest of it.
  enum class Sync { InStep, AwaitResync, SkipResync };

  int64_t Run(int64_t untilUs, Until stop);
  bool Reached(Until stop) const;
  // Works off the next event due by `untilUs`; false when there is none and time moved to `untilUs`.
  bool Step(int64_t untilUs);
  void TakeByte();
  void Parse(uint8_t byte);
  void Execute(uint8_t command);
  void Start(int64_t durationUs, Completion completion);
  void Finish();
  void Reject();
  // True once `byte` completes what ends the wait after a rejected command.
  bool EndsTheWait(uint8_t byte);
  void Send(std::initializer_list<uint8_t> bytes);
  void ResetFirmware();

  MachineOptions options_;
  int64_t nowUs_;

  // The bridge chip's two directions.
  ByteQueue received_;
  ByteQueue sent_;

  // Firmware state.
  uint16_t x_ = 0;
  uint16_t y_ = 0;
  uint8_t number_ = kNoNumber;
  std::array<uint16_t, 4> registers_ = kPowerOnRegisters;
  uint8_t offsetX_ = 0;
  uint8_t offsetY_ = 0;
  bool drivesOn_ = false;
  bool coilOn_ = false;
  bool failed_ = false;
  int64_t frozenUntilUs_ = 0;
  bool garbleNext_ = false;

  // The parser.
  Sync sync_ = Sync::InStep;
  // While the parser waits: 240s in a row, and bytes of the identification sequence in a row.
  int resyncRun_ = 0;
  std::size_t identificationMatched_ = 0;
  bool inCommand_ = false;
  uint8_t command_ = 0;
  std::array<uint8_t, 4> data_{};
  std::size_t dataCount_ = 0;

  // The work in progress: a byte being decoded and the command it completed.
  bool busy_ = false;
  int64_t busyUntilUs_ = 0;
  int64_t nextKeepWaitingUs_ = kNever;
  Completion completion_ = Completion::Nothing;
  uint16_t targetX_ = 0;
  uint16_t targetY_ = 0;

  std::vector<StrikeRecord> workpiece_;
  std::unordered_set<uint32_t> struck_;
  MachineCounters counters_;
};

}  // namespace sim
