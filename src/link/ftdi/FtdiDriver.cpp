#include "link/ftdi/FtdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>

namespace lumark {

namespace {

// libusb waits for ever on a time-out of 0; the program's 0 means "do not wait".
unsigned UsbTimeoutMs(int64_t ms) {
  return static_cast<unsigned>(std::clamp<int64_t>(ms, 1, 60'000));
}

// libftdi takes a bulk transfer that times out for a failure and drops the bytes it brought. The chip
// answers every transfer within its latency timer (255 ms at most), so the transfer's own time-out
// is well beyond that: it runs out only when the chip does not answer at all.
constexpr int kChipAnswerMs = 1000;

}  // namespace

FtStatus FtdiOpenStatus(int result) {
  switch (result) {
    case 0:
      return kFtOk;
    case -3:  // no such device
      return kFtDeviceNotFound;
    case -5:  // the interface is claimed by another program
      return kFtBusy;
    default:  // no access, reset or set-up failed, the device went away
      return kFtIoError;
  }
}

FtStatus UsbTransferStatus(int result) {
  return result == LIBUSB_SUCCESS || result == LIBUSB_ERROR_TIMEOUT ? kFtOk : kFtIoError;
}

void FtdiDriver::ContextDeleter::operator()(ftdi_context* ftdi) const {
  if (ftdi->usb_dev != nullptr) ftdi_usb_close(ftdi);
  ftdi_free(ftdi);
}

FtdiDriver::Clock FtdiDriver::SteadyClockMs() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

FtdiDriver::FtdiDriver(Clock clock, uint8_t latencyMs, FtdiLine line)
    : clock_(std::move(clock)), latencyMs_(latencyMs), line_(line), lister_(ftdi_new()) {}

FtdiDriver::~FtdiDriver() = default;

int32_t FtdiDriver::DeviceCount() {
  if (!lister_) return 0;
  ftdi_device_list* list = nullptr;
  // Vendor and product 0: the vendor's standard ids.
  const int found = ftdi_usb_find_all(lister_.get(), &list, 0, 0);
  ftdi_list_free(&list);
  return std::max(found, 0);
}

FtStatus FtdiDriver::FT_Open(int32_t index, FtHandle* handle) {
  if (!lister_ || index < 0) return kFtDeviceNotFound;
  Context ftdi(ftdi_new());
  if (!ftdi) return kFtIoError;
  // A chip the kernel's serial driver has is taken over while open and handed back at the close.
  ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;

  ftdi_device_list* list = nullptr;
  const int found = ftdi_usb_find_all(ftdi.get(), &list, 0, 0);
  if (found < 0) return kFtIoError;
  ftdi_device_list* entry = list;
  for (int32_t i = 0; entry != nullptr && i < index; ++i)
    entry = entry->next;
  const int result = entry == nullptr ? -3 : ftdi_usb_open_dev(ftdi.get(), entry->dev);
  ftdi_list_free(&list);
  if (const FtStatus status = FtdiOpenStatus(result); status != kFtOk) return status;

  ftdi_set_latency_timer(ftdi.get(), latencyMs_);
  if (!SetLine(ftdi.get())) return kFtIoError;
  ftdi->usb_read_timeout = kChipAnswerMs;
  *handle = open_.Add(Chip{std::move(ftdi)});
  return kFtOk;
}

bool FtdiDriver::SetLine(ftdi_context* ftdi) const {
  if (line_.baud > 0 && ftdi_set_baudrate(ftdi, line_.baud) != 0) return false;
  return !line_.rtsCts || ftdi_setflowctrl(ftdi, SIO_RTS_CTS_HS) == 0;
}

FtStatus FtdiDriver::FT_Close(FtHandle handle) {
  return open_.Remove(handle) ? kFtOk : kFtDeviceNotOpened;
}

FtStatus FtdiDriver::Reach(FtHandle handle, Chip** chip) {
  Chip* found = open_.Find(handle);
  if (found == nullptr) return kFtDeviceNotOpened;
  if (found->gone) return kFtIoError;
  *chip = found;
  return kFtOk;
}

FtStatus FtdiDriver::FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) {
  *bytesRead = 0;
  Chip* chip = nullptr;
  if (const FtStatus status = Reach(handle, &chip); status != kFtOk) return status;
  const int64_t deadlineMs = clock_() + chip->readTimeoutMs;
  std::size_t got = 0;
  while (got < buffer.size()) {
    const int n =
        ftdi_read_data(chip->ftdi.get(), buffer.data() + got, static_cast<int>(buffer.size() - got));
    if (n < 0) {
      chip->gone = true;
      *bytesRead = static_cast<uint32_t>(got);
      return kFtIoError;
    }
    got += static_cast<std::size_t>(n);
    if (clock_() >= deadlineMs) break;
  }
  *bytesRead = static_cast<uint32_t>(got);
  return kFtOk;
}

FtStatus FtdiDriver::FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  Chip* chip = nullptr;
  if (const FtStatus status = Reach(handle, &chip); status != kFtOk) return status;
  if (data.empty()) return kFtOk;
  // One bulk transfer, so that a time-out still tells how many bytes the chip took.
  int moved = 0;
  const int result =
      libusb_bulk_transfer(chip->ftdi->usb_dev, static_cast<unsigned char>(chip->ftdi->in_ep),
                           const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), &moved,
                           UsbTimeoutMs(chip->writeTimeoutMs));
  *bytesWritten = static_cast<uint32_t>(std::max(moved, 0));
  const FtStatus status = UsbTransferStatus(result);
  if (status != kFtOk) chip->gone = true;
  return status;
}

FtStatus FtdiDriver::FT_ResetDevice(FtHandle handle) {
  Chip* chip = nullptr;
  if (const FtStatus status = Reach(handle, &chip); status != kFtOk) return status;
  return ftdi_usb_reset(chip->ftdi.get()) == 0 ? kFtOk : kFtIoError;
}

FtStatus FtdiDriver::FT_Purge(FtHandle handle, uint32_t mask) {
  Chip* chip = nullptr;
  if (const FtStatus status = Reach(handle, &chip); status != kFtOk) return status;
  // Mask 1: what the chip received from the machine; mask 2: what it still has to send to it.
  if ((mask & 1) != 0 && ftdi_tciflush(chip->ftdi.get()) != 0) return kFtIoError;
  if ((mask & 2) != 0 && ftdi_tcoflush(chip->ftdi.get()) != 0) return kFtIoError;
  return kFtOk;
}

FtStatus FtdiDriver::FT_CyclePort(FtHandle handle) {
  Chip* chip = nullptr;
  if (const FtStatus status = Reach(handle, &chip); status != kFtOk) return status;
  // A port reset makes the chip enumerate again; the program reopens it by index afterwards.
  libusb_reset_device(chip->ftdi->usb_dev);
  chip->gone = true;
  return kFtOk;
}

FtStatus FtdiDriver::FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  Chip* chip = nullptr;
  if (const FtStatus status = Reach(handle, &chip); status != kFtOk) return status;
  chip->readTimeoutMs = readTimeoutMs;
  chip->writeTimeoutMs = writeTimeoutMs;
  return kFtOk;
}

}  // namespace lumark
