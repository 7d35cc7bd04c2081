#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "chipemu/ChipBus.h"
#include "chipemu/SerialSide.h"
#include "link/ftdi/FtdiDriver.h"
#include "sim/Machine.h"
#include "sim/VirtualClock.h"

namespace lumark::testing {

// The two kinds of bridge chip a machine may hang on: a FIFO chip, whose bytes go to the machine's
// firmware as fast as it takes them, and a UART chip, which has buffers of its own and sends them
// over a serial line at the rate the host set.
enum class ChipKind { Fifo, Uart };

inline chipemu::ChipIdentity IdentityOf(ChipKind kind) {
  chipemu::ChipIdentity identity;
  if (kind == ChipKind::Uart) identity.description = "FT232R USB UART";
  return identity;
}

inline const char* NameOf(ChipKind kind) {
  return kind == ChipKind::Uart ? "UART chip" : "FIFO chip";
}

// The firmware model behind an emulated bridge chip. Behind a FIFO chip the machine's receive buffer
// and its messages are the chip's two buffers; behind a UART chip they are the machine's own.
class MachineSide : public chipemu::SerialSide {
 public:
  explicit MachineSide(sim::Machine& machine) : machine_(machine) {}

  void RunTo(int64_t us) override { machine_.RunTo(us); }
  int64_t NextEventUs() const override {
    const int64_t next = machine_.NextEventUs();
    return next == sim::Machine::kNever ? kNever : next;
  }
  std::size_t Room() const override { return machine_.Room(); }
  std::size_t Put(std::span<const uint8_t> bytes) override { return machine_.Receive(bytes); }
  std::size_t Waiting() const override { return machine_.OutputWaiting(); }
  std::size_t Take(std::span<uint8_t> into) override { return machine_.TakeOutput(into); }
  void DropToDevice() override { machine_.PurgeReceive(); }
  void DropToHost() override { machine_.PurgeTransmit(); }

 private:
  sim::Machine& machine_;
};

// A device that says what it is told to, when it is told to: bytes that reach the chip at given
// moments, and a receive buffer that the device empties at a steady rate (none: it takes nothing).
class ScriptedSide : public chipemu::SerialSide {
 public:
  explicit ScriptedSide(std::size_t bufferBytes = 256, int64_t usPerByteTaken = 0)
      : bufferBytes_(bufferBytes), usPerByte_(usPerByteTaken) {}

  // `bytes` reach the chip at `us`.
  void SendAt(int64_t us, std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes)
      script_.push_back({us, b});
    std::stable_sort(script_.begin(), script_.end(),
                     [](const Timed& a, const Timed& b) { return a.us < b.us; });
  }
  // Everything the device took from the chip.
  const std::vector<uint8_t>& taken() const { return taken_; }
  std::size_t held() const { return received_.size(); }

  void RunTo(int64_t us) override {
    while (!script_.empty() && script_.front().us <= us) {
      waiting_.push_back(script_.front().byte);
      script_.pop_front();
    }
    if (usPerByte_ > 0) {
      while (!received_.empty() && nextTakeUs_ <= us) {
        taken_.push_back(received_.front());
        received_.pop_front();
        nextTakeUs_ += usPerByte_;
      }
      if (received_.empty()) nextTakeUs_ = std::max(nextTakeUs_, us);
    }
    nowUs_ = us;
  }
  int64_t NextEventUs() const override {
    int64_t next = script_.empty() ? kNever : script_.front().us;
    if (usPerByte_ > 0 && !received_.empty()) next = std::min(next, std::max(nextTakeUs_, nowUs_));
    return next;
  }
  std::size_t Room() const override { return bufferBytes_ - received_.size(); }
  std::size_t Put(std::span<const uint8_t> bytes) override {
    const std::size_t n = std::min(bytes.size(), Room());
    if (received_.empty()) nextTakeUs_ = nowUs_ + usPerByte_;
    received_.insert(received_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  std::size_t Waiting() const override { return waiting_.size(); }
  std::size_t Take(std::span<uint8_t> into) override {
    const std::size_t n = std::min(into.size(), waiting_.size());
    std::copy_n(waiting_.begin(), n, into.begin());
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  void DropToDevice() override { received_.clear(); }
  void DropToHost() override { waiting_.clear(); }

 private:
  struct Timed {
    int64_t us;
    uint8_t byte;
  };
  std::size_t bufferBytes_;
  int64_t usPerByte_;
  int64_t nowUs_ = 0;
  int64_t nextTakeUs_ = 0;
  std::deque<Timed> script_;
  std::deque<uint8_t> waiting_;
  std::deque<uint8_t> received_;
  std::vector<uint8_t> taken_;
};

// The chip driver of the program on the test's clock.
inline FtdiDriver::Clock ClockOf(sim::VirtualClock& clock) {
  return [&clock] { return clock.NowMs(); };
}

}  // namespace lumark::testing
