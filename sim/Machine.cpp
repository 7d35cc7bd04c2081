/*
 * Runs the machine's firmware as a discrete-event simulation in whole microseconds. The Run
 * variants loop over Step, which handles one event at a time: the end of a freeze, a keep-waiting
 * notice, the end of a job, or the next received byte. TakeByte makes the firmware busy and hands
 * the byte to Parse, which collects a command and passes it to Execute. Execute changes simple
 * state at once but gives timed work to Start, and Finish applies the result when that time is up.
 * Answers collect in sent_ until the host takes them.
 */
#include "sim/Machine.h"

#include <algorithm>
#include <cstdlib>

#include "sim/WireTable.h"

namespace sim {

namespace {

constexpr std::array<uint8_t, 7> kIdentification{242, 241, 247, 243, 243, 244, 240};

uint8_t Low(uint16_t v) {
  return static_cast<uint8_t>(v & 0xFF);
}
uint8_t High(uint16_t v) {
  return static_cast<uint8_t>(v >> 8);
}

int64_t Steps(uint16_t from, uint16_t to) {
  return std::abs(int64_t{to} - int64_t{from});
}

}  // namespace

Machine::Machine(MachineOptions options, int64_t nowUs) : options_(options), nowUs_(nowUs) {
  // With a size of zero Room() would stay 0, so no byte could ever get in and RunUntilRoom would
  // always run to its deadline.
  if (options_.bufferBytes == 0) options_.bufferBytes = 1;
}

int64_t Machine::RunTo(int64_t us) {
  return Run(us, Until::Moment);
}
int64_t Machine::RunUntilOutput(int64_t deadlineUs) {
  return Run(deadlineUs, Until::Output);
}
int64_t Machine::RunUntilRoom(int64_t deadlineUs) {
  return Run(deadlineUs, Until::Room);
}

int64_t Machine::Run(int64_t untilUs, Until stop) {
  // The condition is tested before the first step, so a message already waiting returns at once
  // without moving time.
  while (!Reached(stop) && Step(untilUs)) {
  }
  return nowUs_;
}

bool Machine::Reached(Until stop) const {
  switch (stop) {
    case Until::Output:
      return !sent_.empty();
    case Until::Room:
      return Room() > 0;
    case Until::Moment:
      break;
  }
  return false;
}

// The order of the tests sets the priority: failure beats a freeze, a freeze beats running work,
// and a new byte is taken only when the firmware is idle. NextEventUs tests in the same order and
// must be changed along with this.
bool Machine::Step(int64_t untilUs) {
  if (untilUs < nowUs_) return false;
  if (failed_) {
    nowUs_ = untilUs;
    return false;
  }
  if (nowUs_ < frozenUntilUs_) {
    if (frozenUntilUs_ > untilUs) {
      nowUs_ = untilUs;
      return false;
    }
    nowUs_ = frozenUntilUs_;
    return true;
  }
  if (busy_) {
    const int64_t next = std::min(busyUntilUs_, nextKeepWaitingUs_);
    // An event due exactly at untilUs is still worked off; only a later one leaves the clock at
    // untilUs.
    if (next > untilUs) {
      counters_.busyUs += untilUs - nowUs_;
      nowUs_ = untilUs;
      return false;
    }
    counters_.busyUs += next - nowUs_;
    nowUs_ = next;
    // On a tie the command ends first, so one lasting exactly kKeepWaitingUs sends no message 7.
    if (next == busyUntilUs_) {
      Finish();
    } else {
      // The host cannot put anything in while the buffer is full: tell it the machine is alive.
      if (Room() == 0) Send({7});
      // The notice moves on even if there was room, so the buffer is looked at again one interval
      // later.
      nextKeepWaitingUs_ += kKeepWaitingUs;
    }
    return true;
  }
  if (received_.empty()) {
    // Waiting with the drives off is ordinary idling and is not counted.
    if (drivesOn_) counters_.starvedUs += untilUs - nowUs_;
    nowUs_ = untilUs;
    return false;
  }
  TakeByte();
  return true;
}

int64_t Machine::NextEventUs() const {
  if (failed_) return kNever;
  if (nowUs_ < frozenUntilUs_) return frozenUntilUs_;
  if (busy_) return std::min(busyUntilUs_, nextKeepWaitingUs_);
  if (!received_.empty()) return nowUs_;
  return kNever;
}

std::size_t Machine::Receive(std::span<const uint8_t> bytes) {
  // Bytes beyond the room are not kept; the caller has to offer them again from the returned count
  // on.
  const std::size_t n = std::min(bytes.size(), Room());
  received_.push_back(bytes.first(n));
  return n;
}

std::size_t Machine::TakeOutput(std::span<uint8_t> into) {
  return sent_.take(into);
}

void Machine::TakeByte() {
  const uint8_t byte = received_.front();
  received_.pop_front();
  ++counters_.bytesIn;
  // All of this must be set before Parse: Start reads busyUntilUs_ as the moment decoding ends,
  // and Start or Reject replaces the empty completion. Effects without a duration therefore show
  // at the start of the 20 µs, timed ones after it.
  busy_ = true;
  busyUntilUs_ = nowUs_ + kByteUs;
  nextKeepWaitingUs_ = kNever;
  completion_ = Completion::Nothing;
  Parse(byte);
}

void Machine::Parse(uint8_t byte) {
  switch (sync_) {
    case Sync::AwaitResync:
      if (EndsTheWait(byte)) sync_ = Sync::SkipResync;
      return;
    case Sync::SkipResync:
      if (byte == command::kResync) return;
      // The first byte that is not 240 falls through and is decoded as the start of a command.
      sync_ = Sync::InStep;
      break;
    case Sync::InStep:
      break;
  }

  if (!inCommand_) {
    // A garbled command is treated like an unknown byte. The flag stays set while the parser waits
    // for resynchronisation, because those bytes return before this point.
    const CommandInfo* shape = garbleNext_ ? nullptr : FindCommand(byte);
    garbleNext_ = false;
    if (shape == nullptr) {
      Reject();
      return;
    }
    command_ = byte;
    dataCount_ = 0;
    if (shape->DataBytes() > 0) {
      inCommand_ = true;
      return;
    }
    Execute(command_);
    return;
  }

  // The lookup cannot fail here, since command_ is stored only after FindCommand has found it.
  const CommandInfo& shape = *FindCommand(command_);
  if (dataCount_ < shape.DataBytes()) {
    data_[dataCount_++] = byte;
    // A checked command waits for one more byte, which then takes the branch below; an unchecked
    // one runs on its last data byte.
    if (dataCount_ < shape.DataBytes() || shape.checked) return;
  } else if (byte != CheckOf(std::span(data_).first(dataCount_))) {
    inCommand_ = false;
    Reject();
    return;
  }
  inCommand_ = false;
  Execute(command_);
}

void Machine::Execute(uint8_t command) {
  // Words arrive low byte first: 44, 1 gives 44 + 256 = 300.
  const auto word = [this](std::size_t at) {
    return static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8));
  };
  switch (command) {
    case command::kMoveX:
      drivesOn_ = true;
      ++counters_.moves;
      targetX_ = word(0);
      targetY_ = y_;
      // Going from 100 to 300 at 1000 µs a step takes 200,000 µs. The product is 64 bits wide
      // because 65535 steps of 65535 µs would overflow 32.
      Start(Steps(x_, targetX_) * registers_[2], Completion::Move);
      break;
    case command::kMoveY:
      drivesOn_ = true;
      ++counters_.moves;
      targetX_ = x_;
      targetY_ = word(0);
      Start(Steps(y_, targetY_) * registers_[3], Completion::Move);
      break;
    case command::kMoveXY:
      drivesOn_ = true;
      ++counters_.moves;
      targetX_ = word(0);
      targetY_ = word(2);
      // Both axes run at once: the slower one decides.
      Start(std::max(Steps(x_, targetX_) * registers_[2], Steps(y_, targetY_) * registers_[3]),
            Completion::Move);
      break;
    case command::kSetX:
      drivesOn_ = true;
      // This redefines the position without travel, so it takes no extra time and does not count
      // as a move.
      x_ = word(0);
      break;
    case command::kSetY:
      drivesOn_ = true;
      y_ = word(0);
      break;
    case command::kOffsets:
      drivesOn_ = true;
      // Each offset has three bits: 0x35 gives 5 for X and 3 for Y.
      offsetX_ = data_[0] & 7;
      offsetY_ = (data_[0] >> 4) & 7;
      break;
    case command::kStrike:
      Start(int64_t{registers_[0]} + registers_[1], Completion::Strike);
      break;
    case command::kPause:
      // The wire carries the complement, as for the timing registers: 65035 means a pause of 500
      // µs.
      Start(65535 - word(0), Completion::Nothing);
      break;
    case command::kTimingRegister0:
    case command::kTimingRegister0 + 1:
    case command::kTimingRegister0 + 2:
    case command::kTimingRegister3:
      registers_[command - std::size_t{command::kTimingRegister0}] = static_cast<uint16_t>(65535 - word(0));
      break;
    case command::kMachineNumber:
      number_ = data_[0];
      break;
    case command::kCoilOff:
      coilOn_ = false;
      break;
    case command::kCoilOn:
      coilOn_ = true;
      break;
    case command::kDrivesOff:
      drivesOn_ = false;
      break;
    case command::kStatusRequest:
      // Commands run one after the other, so everything before the request is done by now.
      Start(0, Completion::Identity);
      break;
    default:
      // Fillers, the identification bytes and the release (96) change nothing here.
      break;
  }
}

// The command runs once its last byte has been decoded.
void Machine::Start(int64_t durationUs, Completion completion) {
  // TakeByte has set busyUntilUs_ to the end of decoding, so the duration is added to that and not
  // to nowUs_.
  const int64_t startUs = busyUntilUs_;
  busyUntilUs_ = startUs + durationUs;
  completion_ = completion;
  nextKeepWaitingUs_ = startUs + kKeepWaitingUs;
}

void Machine::Finish() {
  busy_ = false;
  nextKeepWaitingUs_ = kNever;
  const Completion completion = completion_;
  completion_ = Completion::Nothing;
  switch (completion) {
    case Completion::Move:
      x_ = targetX_;
      y_ = targetY_;
      break;
    case Completion::Strike: {
      ++counters_.strikes;
      if (options_.keepWorkpiece) {
        // Both coordinates fit one 32-bit key: 1, 2 becomes 65538. The offsets are left out, so a
        // second strike at the same position with other offsets counts as double.
        if (!struck_.insert((uint32_t{x_} << 16) | y_).second) ++counters_.doubleStrikes;
        workpiece_.push_back({x_, y_, offsetX_, offsetY_, nowUs_});
      }
      const std::array<uint8_t, 4> position{Low(x_), High(x_), Low(y_), High(y_)};
      // The check byte covers the four position bytes, not the leading 101.
      Send({101, position[0], position[1], position[2], position[3], CheckOf(position)});
      break;
    }
    case Completion::Identity:
      Send({100, 35, 6, 28, options_.firmware, Low(x_), High(x_), Low(y_), High(y_), 0, number_});
      break;
    case Completion::Reject:
      Send({6});
      break;
    case Completion::Nothing:
      break;
  }
}

// A wrong check byte or a byte that is no command: the firmware asks for resynchronisation and
// ignores everything up to the host's run of 240s.
void Machine::Reject() {
  ++counters_.checkErrors;
  // busyUntilUs_ stays as it is, so message 6 goes out when the bad byte's decoding time ends.
  completion_ = Completion::Reject;
  sync_ = Sync::AwaitResync;
  resyncRun_ = 0;
  identificationMatched_ = 0;
}

// Reject must zero both counters before each wait: a completed match leaves identificationMatched_
// at 7, one past the end of the array. After 242, 242, 241 the count is 2, because the second 242
// starts a new match.
bool Machine::EndsTheWait(uint8_t byte) {
  resyncRun_ = byte == command::kResync ? resyncRun_ + 1 : 0;
  // 242 opens the sequence and stands nowhere else in it, so a broken match starts again only there.
  if (byte == kIdentification[identificationMatched_]) {
    ++identificationMatched_;
  } else {
    identificationMatched_ = byte == kIdentification[0] ? 1 : 0;
  }
  return resyncRun_ >= kResyncRun || identificationMatched_ == kIdentification.size();
}

void Machine::Send(std::initializer_list<uint8_t> bytes) {
  sent_.push_back(std::span(bytes.begin(), bytes.size()));
}

void Machine::PowerCycle() {
  ResetFirmware();
}

// nowUs_ runs on. busyUntilUs_, command_ and the targets may keep old values because they are set
// again before they are next read.
void Machine::ResetFirmware() {
  received_.clear();
  sent_.clear();
  x_ = 0;
  y_ = 0;
  number_ = kNoNumber;
  registers_ = kPowerOnRegisters;
  offsetX_ = 0;
  offsetY_ = 0;
  drivesOn_ = false;
  coilOn_ = false;
  failed_ = false;
  frozenUntilUs_ = 0;
  garbleNext_ = false;
  sync_ = Sync::InStep;
  resyncRun_ = 0;
  identificationMatched_ = 0;
  inCommand_ = false;
  dataCount_ = 0;
  busy_ = false;
  nextKeepWaitingUs_ = kNever;
  completion_ = Completion::Nothing;
}

void Machine::Stall(int64_t us) {
  if (us <= 0 || failed_) return;
  const int64_t from = std::max(frozenUntilUs_, nowUs_);
  // Overlapping freezes merge instead of adding up. At 1000 with a freeze until 1500, a stall of
  // 300 changes nothing, while one of 800 extends it to 1800 and shifts the work by 300.
  const int64_t to = std::max(from, nowUs_ + us);
  // The running command waits out the freeze, and so does its keep-waiting notice.
  const int64_t shift = to - from;
  if (busy_) {
    busyUntilUs_ += shift;
    // Adding to kNever would overflow.
    if (nextKeepWaitingUs_ != kNever) nextKeepWaitingUs_ += shift;
  }
  frozenUntilUs_ = to;
}

void Machine::FailProcessor() {
  if (failed_) return;
  // The message is queued once per failure and can still be taken afterwards, as the host side of
  // the chip does not look at failed_.
  Send({4});
  failed_ = true;
  busy_ = false;
  completion_ = Completion::Nothing;
  nextKeepWaitingUs_ = kNever;
}

void Machine::InjectNoise(std::span<const uint8_t> bytes) {
  // This bypasses the firmware, so it works during a freeze or after a failure, and RunUntilOutput
  // takes it for a message.
  sent_.push_back(bytes);
}

}  // namespace sim
