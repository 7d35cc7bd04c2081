#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "chipemu/SerialLine.h"

namespace chipemu {

// A device with a byte stream each way: a receive buffer that the host's bytes go into and the
// bytes it has to send. It keeps its own time and is run up to a moment by its owner.
class SerialDevice {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  virtual ~SerialDevice() = default;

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
};

// What hangs on an emulated bridge chip's serial side, together with the chip's two buffers (host to
// device and device to host). A FIFO chip hands its bytes to the device directly, so the device's
// buffers are the chip's; a UART chip (UartSide) has buffers of its own and a serial line to the
// device. It is run up to a moment by the chip, which owns the clock.
class SerialSide : public SerialDevice {
 public:
  // The chip empties a buffer.
  virtual void DropToDevice() = 0;
  virtual void DropToHost() = 0;
  // The host set the line's rate, its byte format or its flow control. A FIFO has no line.
  virtual void SetLine(const SerialLine&) {}
};

}  // namespace chipemu
