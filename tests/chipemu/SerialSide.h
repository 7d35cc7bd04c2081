#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace chipemu {

// What hangs on an emulated bridge chip's serial side: the device behind it, together with the chip's
// two buffers (host to device and device to host). It keeps its own time and is run up to a moment
// by the chip, which owns the clock.
class SerialSide {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  virtual ~SerialSide() = default;

  // Works off everything due up to `us`.
  virtual void RunTo(int64_t us) = 0;
  // When it next changes anything by itself; kNever while it waits for input.
  virtual int64_t NextEventUs() const = 0;

  // Host to device: free space, and bytes put in (as many as fit; returns how many).
  virtual std::size_t Room() const = 0;
  virtual std::size_t Put(std::span<const uint8_t> bytes) = 0;
  // Device to host: bytes waiting, and bytes taken out (returns how many).
  virtual std::size_t Waiting() const = 0;
  virtual std::size_t Take(std::span<uint8_t> into) = 0;
  // The chip empties a buffer.
  virtual void DropToDevice() = 0;
  virtual void DropToHost() = 0;
};

}  // namespace chipemu
