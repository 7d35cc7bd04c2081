#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chipemu/EmulatedChip.h"
#include "chipemu/SerialSide.h"
#include "sim/VirtualClock.h"

namespace chipemu {

// The USB bus that the libusb stand-in shows, on the test's clock: bridge chips (and other devices)
// in ports, in the order the bus lists them. A device that leaves the bus (cable pulled, port reset)
// ends every handle opened on it; when it comes back it is a new device to libusb, under a new
// address. While a bus exists, libusb is this bus; there is one at a time.
class ChipBus {
 public:
  // How long a device is away after its port was reset.
  static constexpr int64_t kReEnumerationUs = 200'000;

  explicit ChipBus(sim::VirtualClock& clock);
  ~ChipBus();
  ChipBus(const ChipBus&) = delete;
  ChipBus& operator=(const ChipBus&) = delete;

  // The bus libusb works on now; null when there is none.
  static ChipBus* Installed();

  sim::VirtualClock& clock() { return clock_; }

  // A bridge chip with `side` behind it, in the next port (last in the bus order), powered now.
  // Returns its id, which stays the device's for the life of the bus.
  int Plug(ChipIdentity identity, SerialSide& side);
  // A device that is no bridge chip (it answers no vendor request).
  int PlugOther(uint16_t vendor, uint16_t product);
  // The cable is pulled.
  void Unplug(int id);
  // Back into its port, powered afresh.
  void Replug(int id);
  bool Present(int id) const;
  // Another program holds the device's interface.
  void HoldElsewhere(int id, bool held);
  // The device's node may not be opened by this user (no udev rule gives it access).
  void DenyAccess(int id, bool denied);
  // Whether the kernel's serial driver has the device's interface. It takes every device that
  // arrives; libusb takes it off and gives it back.
  bool KernelDriverBound(int id) const { return devices_.at(static_cast<std::size_t>(id)).kernelDriver; }
  // Runs `action` when the clock reaches `us`, also in the middle of a transfer.
  void At(int64_t us, std::function<void()> action);
  EmulatedChip& chip(int id) { return *devices_.at(static_cast<std::size_t>(id)).chip; }

  // What the libusb functions use. A sighting is one device as a listing found it; it stays valid
  // until the device leaves the bus.
  struct Sighting {
    int id = -1;
    uint64_t session = 0;
    uint8_t address = 0;
  };
  // The devices on the bus now, in bus order.
  std::vector<Sighting> List();
  bool Alive(const Sighting& sighting);
  const ChipIdentity& IdentityOf(int id) const { return devices_.at(static_cast<std::size_t>(id)).identity; }
  // Null for a device that is no bridge chip.
  EmulatedChip* ChipOf(const Sighting& sighting);
  // 0, LIBUSB_ERROR_ACCESS or LIBUSB_ERROR_NO_DEVICE.
  int Open(const Sighting& sighting);
  // 0, LIBUSB_ERROR_BUSY while another holder or the kernel's driver has the interface, or
  // LIBUSB_ERROR_NO_DEVICE. With `detach` the kernel's driver is taken off first.
  int Claim(const Sighting& sighting, const void* holder, bool detach);
  // With `reattach` the kernel's driver takes the interface back.
  void Release(const Sighting& sighting, const void* holder, bool reattach);
  // As libusb answers: 1 or 0; 0 or LIBUSB_ERROR_NOT_FOUND; 0 or LIBUSB_ERROR_BUSY (the interface is
  // claimed, or the driver has it already); or LIBUSB_ERROR_NO_DEVICE.
  int KernelDriverActive(const Sighting& sighting);
  int DetachKernelDriver(const Sighting& sighting);
  int AttachKernelDriver(const Sighting& sighting);
  // The device leaves the bus and comes back after kReEnumerationUs.
  void ResetPort(const Sighting& sighting);
  // A chip's wait on the clock for a transfer on `sighting`.
  EmulatedChip::Wait WaitOf(const Sighting& sighting);
  // Runs the actions that are due.
  void RunDue();

 private:
  struct Device {
    ChipIdentity identity;
    std::unique_ptr<EmulatedChip> chip;
    bool plugged = true;
    uint64_t session = 0;
    uint8_t address = 0;
    const void* holder = nullptr;
    bool heldElsewhere = false;
    bool accessDenied = false;
    bool kernelDriver = true;
  };
  struct Action {
    int64_t dueUs = 0;
    uint64_t order = 0;
    std::function<void()> run;
  };

  int Add(Device device);
  void Leave(Device& device);
  void Arrive(Device& device);
  // Moves the clock on to `us`, or only to the first action due before it, which then runs.
  void AdvanceToward(int64_t us);
  // The device of a live sighting; null once it has left the bus.
  Device* Find(const Sighting& sighting);

  sim::VirtualClock& clock_;
  std::vector<Device> devices_;
  std::vector<Action> actions_;
  uint64_t nextOrder_ = 0;
  uint8_t lastAddress_ = 1;  // the root hub's
};

}  // namespace chipemu
