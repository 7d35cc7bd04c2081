#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "link/UsbDriver.h"
#include "sim/Machine.h"
#include "sim/VirtualClock.h"

namespace sim {

// A USB bus with up to 16 machines at device indices 0..15, on a shared virtual clock. The machines
// run lazily: whenever the bus is used or inspected it first runs every machine (also an unplugged
// one, whose firmware keeps going on its own power) up to the clock. Faults are one call each.
class VirtualBus {
 public:
  static constexpr int kIndices = 16;
  // How long a device is away from the bus after a port cycle.
  static constexpr int64_t kPortCycleUs = 200'000;

  explicit VirtualBus(VirtualClock& clock, uint32_t noiseSeed = 1);
  VirtualBus(const VirtualBus&) = delete;
  VirtualBus& operator=(const VirtualBus&) = delete;

  VirtualClock& clock() { return clock_; }

  // A new machine, switched on now and plugged in at `index`. The reference stays valid for the
  // life of the bus, also while the machine is unplugged.
  Machine& Add(int index, MachineOptions options = {});
  // The machine plugged in at `index` (also while it is away after a port cycle), run up to now.
  Machine& machine(int index);
  bool Occupied(int index) const { return Find(index) != nullptr; }
  // Runs every machine up to the clock.
  void Sync();

  // Faults.
  // The cable is pulled: the index is empty and every call on an open handle answers 4.
  Machine& Unplug(int index);
  // An unplugged machine comes back, at its old index or another one.
  void Plug(Machine& machine, int index);
  // The machine is switched off and on; its bridge chip, powered from USB, stays on the bus.
  void PowerCycle(int index);
  void Stall(int index, int64_t ms);
  // `count` random bytes on the line to the host.
  void Noise(int index, int count);
  // The next command to the machine arrives garbled (bad data, message 6).
  void Garble(int index);
  void FailProcessor(int index);
  // Another program holds the device: opening it answers 1.
  void SetBusy(int index, bool busy);

  // The host side, for the driver. A link is one open of a device; it dies when the device leaves
  // the bus (unplug, port cycle), even if the device comes back.
  struct Link {
    std::size_t device = 0;
    uint64_t session = 0;
  };
  // 0 with the link, 1 when the device is held, 2 when there is none at the index.
  lumark::FtStatus Connect(int index, Link* link);
  bool Alive(const Link& link) const;
  Machine& MachineOf(const Link& link) { return *devices_.at(link.device).machine; }
  void Disconnect(const Link& link);
  // The device leaves the bus for kPortCycleUs and comes back at its index.
  void CyclePort(const Link& link);

 private:
  struct Device {
    std::unique_ptr<Machine> machine;
    int index = -1;        // -1 while unplugged
    bool busy = false;     // held by another program
    bool claimed = false;  // open through a link of the current session
    uint64_t session = 0;  // a new one each time the device leaves the bus
    int64_t awayUntilUs = 0;
  };

  const Device* Find(int index) const;
  Device* Find(int index);
  Device& Plugged(int index);
  bool Present(const Device& device) const {
    return device.index >= 0 && clock_.NowUs() >= device.awayUntilUs;
  }
  // The device drops off the bus: its open links die and its chip loses what it held.
  void Leave(Device& device);

  VirtualClock& clock_;
  std::vector<Device> devices_;
  std::mt19937 noise_;
};

}  // namespace sim
