/*
 * Keeps a list of simulated devices that can be plugged in, pulled and opened, all timed by the
 * shared clock. A device stays in the list for the life of the bus and only its index changes, so
 * a link can name it by position and session number. Leaving the bus raises the session, which
 * ends the links opened before. Faults that act on a machine and new connections first run all
 * machines up to the clock, so that they take effect at the present moment.
 */
#include "sim/VirtualBus.h"

#include <stdexcept>
#include <string>

namespace sim {

namespace {

void CheckIndex(int index) {
  if (index < 0 || index >= VirtualBus::kIndices)
    throw std::out_of_range("device index " + std::to_string(index) + " is not on the bus");
}

}  // namespace

VirtualBus::VirtualBus(VirtualClock& clock, uint32_t noiseSeed) : clock_(clock), noise_(noiseSeed) {}

Machine& VirtualBus::Add(int index, MachineOptions options) {
  CheckIndex(index);
  if (Find(index) != nullptr)
    throw std::invalid_argument("device index " + std::to_string(index) + " is taken");
  Sync();
  Device device;
  device.machine = std::make_unique<Machine>(options, clock_.NowUs());
  device.index = index;
  devices_.push_back(std::move(device));
  // The machine has its own heap allocation, so this reference survives growth of the list.
  // References to the Device entries do not.
  return *devices_.back().machine;
}

Machine& VirtualBus::machine(int index) {
  Sync();
  return *Plugged(index).machine;
}

void VirtualBus::Sync() {
  for (Device& device : devices_)
    device.machine->RunTo(clock_.NowUs());
}

Machine& VirtualBus::Unplug(int index) {
  Sync();
  Device& device = Plugged(index);
  Leave(device);
  device.index = -1;
  // The index is emptied only after the lookup and Leave. A hold by another program ends with the
  // unplugging, so the device comes back free.
  device.busy = false;
  return *device.machine;
}

void VirtualBus::Plug(Machine& machine, int index) {
  CheckIndex(index);
  if (Find(index) != nullptr)
    throw std::invalid_argument("device index " + std::to_string(index) + " is taken");
  Sync();
  for (Device& device : devices_) {
    if (device.machine.get() != &machine) continue;
    if (device.index >= 0) throw std::invalid_argument("the machine is plugged in already");
    device.index = index;
    // A machine pulled during a port cycle is present as soon as it is plugged in, without serving
    // the rest of the absence.
    device.awayUntilUs = 0;
    return;
  }
  throw std::invalid_argument("the machine is not one of this bus");
}

void VirtualBus::PowerCycle(int index) {
  Sync();
  Plugged(index).machine->PowerCycle();
}

void VirtualBus::Stall(int index, int64_t ms) {
  Sync();
  Plugged(index).machine->Stall(ms * 1000);
}

void VirtualBus::Noise(int index, int count) {
  Sync();
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i)
    bytes.push_back(static_cast<uint8_t>(byte(noise_)));
  Plugged(index).machine->InjectNoise(bytes);
}

void VirtualBus::Garble(int index) {
  Sync();
  Plugged(index).machine->GarbleNextCommand();
}

void VirtualBus::FailProcessor(int index) {
  Sync();
  Plugged(index).machine->FailProcessor();
}

// Affects later opens only; a link that is already open stays alive.
void VirtualBus::SetBusy(int index, bool busy) {
  Plugged(index).busy = busy;
}

lumark::FtStatus VirtualBus::Connect(int index, Link* link) {
  Sync();
  // An index out of range is answered with a status, not an exception, since it comes from the
  // program under simulation.
  Device* device = index >= 0 && index < kIndices ? Find(index) : nullptr;
  if (device == nullptr || !Present(*device)) return lumark::kFtDeviceNotFound;
  if (device->busy || device->claimed) return lumark::kFtBusy;
  device->claimed = true;
  link->device = static_cast<std::size_t>(device - devices_.data());
  link->session = device->session;
  return lumark::kFtOk;
}

bool VirtualBus::Alive(const Link& link) const {
  const Device& device = devices_.at(link.device);
  return device.session == link.session && Present(device);
}

void VirtualBus::Disconnect(const Link& link) {
  Device& device = devices_.at(link.device);
  // Closing an old link must not free a newer one: after a port cycle moves the session from 0 to
  // 1, a link of session 0 leaves the claim alone.
  if (device.session == link.session) device.claimed = false;
}

void VirtualBus::CyclePort(const Link& link) {
  Sync();
  if (!Alive(link)) return;
  Device& device = devices_.at(link.device);
  Leave(device);
  // No timer brings the device back. Present compares the clock with this time, so a cycle at
  // 1,000,000 ends at 1,200,000.
  device.awayUntilUs = clock_.NowUs() + kPortCycleUs;
}

void VirtualBus::Leave(Device& device) {
  ++device.session;
  device.claimed = false;
  device.machine->PurgeReceive();
  device.machine->PurgeTransmit();
}

const VirtualBus::Device* VirtualBus::Find(int index) const {
  for (const Device& device : devices_)
    if (device.index == index) return &device;
  return nullptr;
}

VirtualBus::Device* VirtualBus::Find(int index) {
  for (Device& device : devices_)
    if (device.index == index) return &device;
  return nullptr;
}

// Also finds a device that is away on a port cycle, so faults can be set on it then.
VirtualBus::Device& VirtualBus::Plugged(int index) {
  CheckIndex(index);
  Device* device = Find(index);
  if (device == nullptr) throw std::invalid_argument("no machine at device index " + std::to_string(index));
  return *device;
}

}  // namespace sim
