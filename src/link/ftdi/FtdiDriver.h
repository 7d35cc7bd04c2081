#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "link/CountingDriver.h"
#include "link/OpenHandles.h"

struct ftdi_context;

namespace lumark {

// The serial line of a bridge chip with a UART. The defaults leave it as libftdi opens it: 9600 baud,
// 8 data bits, no parity, one stop bit, no flow control. Another rate, or the RTS/CTS handshake (the
// chip then sends only while the machine holds CTS), works only with a machine built for it.
struct FtdiLine {
  int baud = 0;  // 0: as opened
  bool rtsCts = false;
};

// The chip driver for real USB bridge chips, over libftdi1: every chip with the vendor's standard
// product ids, numbered as the bus lists them. A chip that libftdi cannot open because another
// program holds it answers 1, a missing one 2, any other failure (no access, a transfer error, a
// chip that went away) 4. After a port cycle the handle answers 4 until it is closed.
//
// libftdi returns at once what the chip has sent; a read here gathers the bytes asked for until its
// read time-out, measured on `clock`. The chip sends what it holds when its latency timer runs out,
// so a read that finds nothing costs up to one latency period.
class FtdiDriver : public CountingDriver {
 public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<int64_t()>;
  // The latency timer the chips get at the open. A read that finds nothing waits for the chip's
  // next answer, and the program reads after every block it writes: with the chip's default of
  // 16 ms it falls behind a machine working at its own pace, at 1 ms it keeps it busy.
  static constexpr uint8_t kLatencyMs = 1;

  explicit FtdiDriver(Clock clock = SteadyClockMs(), uint8_t latencyMs = kLatencyMs, FtdiLine line = {});
  ~FtdiDriver() override;
  FtdiDriver(const FtdiDriver&) = delete;
  FtdiDriver& operator=(const FtdiDriver&) = delete;

  // False when the USB subsystem cannot be used at all (libusb does not start).
  bool Available() override { return lister_ != nullptr; }
  int32_t DeviceCount() override;
  FtStatus FT_Open(int32_t index, FtHandle* handle) override;
  FtStatus FT_Close(FtHandle handle) override;
  FtStatus FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) override;
  FtStatus FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) override;
  FtStatus FT_ResetDevice(FtHandle handle) override;
  FtStatus FT_Purge(FtHandle handle, uint32_t mask) override;
  FtStatus FT_CyclePort(FtHandle handle) override;
  FtStatus FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;

 private:
  struct ContextDeleter {
    void operator()(ftdi_context* ftdi) const;
  };
  using Context = std::unique_ptr<ftdi_context, ContextDeleter>;
  struct Chip {
    Context ftdi;
    bool gone = false;
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
  };

  static Clock SteadyClockMs();
  FtStatus Reach(FtHandle handle, Chip** chip);

  // The line set on a chip just opened; false when the chip refused it.
  bool SetLine(ftdi_context* ftdi) const;

  Clock clock_;
  uint8_t latencyMs_;
  FtdiLine line_;
  Context lister_;  // for counting the chips
  OpenHandles<Chip> open_;
};

// The status for the result of libftdi's ftdi_usb_open_dev.
FtStatus FtdiOpenStatus(int result);
// The status for the result of a libusb transfer: a time-out is no failure, the bytes moved count.
FtStatus UsbTransferStatus(int result);

}  // namespace lumark
