/*
 * Keeps a list of emulated USB devices and answers on the virtual clock which are present and who
 * holds their interface. A sighting pairs a device's id with its session number, and every arrival
 * and departure changes that number, so sightings from before go dead. Lookups run the due actions
 * first, so a scheduled unplug counts before the answer is given. Transfers wait through WaitOf,
 * which moves the clock from one action to the next.
 */
#include "chipemu/ChipBus.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace chipemu {

namespace {

ChipBus* installed = nullptr;

}  // namespace

// The throw comes before the assignment, and a constructor that throws runs no destructor, so the
// first bus stays installed.
ChipBus::ChipBus(sim::VirtualClock& clock) : clock_(clock) {
  if (installed != nullptr) throw std::logic_error("only one emulated bus at a time");
  installed = this;
}

ChipBus::~ChipBus() {
  installed = nullptr;
}

ChipBus* ChipBus::Installed() {
  return installed;
}

// Entries are never erased, so the index serves as a lasting id. Growing the vector may move the
// entries, so a Device pointer or reference must not be kept across a call to this.
int ChipBus::Add(Device device) {
  devices_.push_back(std::move(device));
  Arrive(devices_.back());
  return static_cast<int>(devices_.size() - 1);
}

int ChipBus::Plug(ChipIdentity identity, SerialSide& side) {
  Device device;
  device.chip = std::make_unique<EmulatedChip>(identity, side, clock_);
  // Moved only after the chip was built from it; the other way round the chip would get a
  // moved-from identity.
  device.identity = std::move(identity);
  return Add(std::move(device));
}

int ChipBus::PlugOther(uint16_t vendor, uint16_t product) {
  Device device;
  device.identity = ChipIdentity{vendor, product, 0x0100, "Other", "Other device", "", 8};
  return Add(std::move(device));
}

void ChipBus::Leave(Device& device) {
  // The chip loses its power and with it what its buffers held.
  if (device.chip) device.chip->PowerOff();
  device.plugged = false;
  ++device.session;
  device.holder = nullptr;
}

void ChipBus::Arrive(Device& device) {
  device.plugged = true;
  // The kernel probes every device that arrives: its serial driver takes the bridge chips.
  device.kernelDriver = true;
  // Counts on from the departure: first arrival 1, unplugged 2, back again 3, so a sighting taken
  // in session 1 never matches again.
  ++device.session;
  // Stays within 1 to 127: the first device gets 2, and 127 is followed by 1.
  lastAddress_ = static_cast<uint8_t>(lastAddress_ % 127 + 1);
  device.address = lastAddress_;
  if (device.chip) device.chip->PowerOn();
}

void ChipBus::Unplug(int id) {
  Device& device = devices_.at(static_cast<std::size_t>(id));
  if (device.plugged) Leave(device);
}

void ChipBus::Replug(int id) {
  Device& device = devices_.at(static_cast<std::size_t>(id));
  if (!device.plugged) Arrive(device);
}

bool ChipBus::Present(int id) const {
  return devices_.at(static_cast<std::size_t>(id)).plugged;
}

void ChipBus::HoldElsewhere(int id, bool held) {
  devices_.at(static_cast<std::size_t>(id)).heldElsewhere = held;
}

void ChipBus::DenyAccess(int id, bool denied) {
  devices_.at(static_cast<std::size_t>(id)).accessDenied = denied;
}

void ChipBus::At(int64_t us, std::function<void()> action) {
  actions_.push_back(Action{us, nextOrder_++, std::move(action)});
}

void ChipBus::RunDue() {
  for (;;) {
    const auto due = std::min_element(actions_.begin(), actions_.end(), [](const Action& a, const Action& b) {
      // Actions due at the same time run in the order they were scheduled.
      return a.dueUs != b.dueUs ? a.dueUs < b.dueUs : a.order < b.order;
    });
    if (due == actions_.end() || due->dueUs > clock_.NowUs()) return;
    // Taken out of the list before it runs, because the action may call At, which can move the
    // list's storage, or reach RunDue again, which would otherwise run it twice.
    const std::function<void()> run = std::move(due->run);
    actions_.erase(due);
    run();
  }
}

// May stop short of the time asked: with the clock at 0, a target of 1000 and an action due at
// 400, it runs that action at 400 and returns.
void ChipBus::AdvanceToward(int64_t us) {
  RunDue();
  int64_t first = us;
  for (const Action& action : actions_)
    first = std::min(first, action.dueUs);
  if (first == SerialSide::kNever) {
    // Nothing on the bus will ever change: a real program would hang here.
    std::fputs("emulated USB bus: a transfer without time-out waits for ever\n", stderr);
    std::abort();
  }
  clock_.AdvanceToUs(first);
  RunDue();
}

std::vector<ChipBus::Sighting> ChipBus::List() {
  RunDue();
  std::vector<Sighting> found;
  for (std::size_t id = 0; id < devices_.size(); ++id)
    if (devices_[id].plugged)
      found.push_back({static_cast<int>(id), devices_[id].session, devices_[id].address});
  return found;
}

bool ChipBus::Alive(const Sighting& sighting) {
  RunDue();
  if (sighting.id < 0 || static_cast<std::size_t>(sighting.id) >= devices_.size()) return false;
  const Device& device = devices_[static_cast<std::size_t>(sighting.id)];
  return device.plugged && device.session == sighting.session;
}

EmulatedChip* ChipBus::ChipOf(const Sighting& sighting) {
  return Alive(sighting) ? devices_[static_cast<std::size_t>(sighting.id)].chip.get() : nullptr;
}

ChipBus::Device* ChipBus::Find(const Sighting& sighting) {
  return Alive(sighting) ? &devices_[static_cast<std::size_t>(sighting.id)] : nullptr;
}

int ChipBus::Open(const Sighting& sighting) {
  const Device* device = Find(sighting);
  if (device == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  return device->accessDenied ? LIBUSB_ERROR_ACCESS : LIBUSB_SUCCESS;
}

int ChipBus::Claim(const Sighting& sighting, const void* holder, bool detach) {
  Device* device = Find(sighting);
  if (device == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (device->heldElsewhere || (device->holder != nullptr && device->holder != holder))
    return LIBUSB_ERROR_BUSY;
  // Tested after the other holders, so a refused claim leaves the kernel's driver bound.
  if (device->kernelDriver && !detach) return LIBUSB_ERROR_BUSY;
  device->kernelDriver = false;
  device->holder = holder;
  return LIBUSB_SUCCESS;
}

void ChipBus::Release(const Sighting& sighting, const void* holder, bool reattach) {
  Device* device = Find(sighting);
  // A handle from before a replug has a dead sighting, so its late release cannot disturb the
  // device's new session.
  if (device == nullptr || device->holder != holder) return;
  device->holder = nullptr;
  if (reattach) device->kernelDriver = true;
}

int ChipBus::KernelDriverActive(const Sighting& sighting) {
  const Device* device = Find(sighting);
  if (device == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  return device->kernelDriver ? 1 : 0;
}

int ChipBus::DetachKernelDriver(const Sighting& sighting) {
  Device* device = Find(sighting);
  if (device == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (!device->kernelDriver) return LIBUSB_ERROR_NOT_FOUND;
  device->kernelDriver = false;
  return LIBUSB_SUCCESS;
}

int ChipBus::AttachKernelDriver(const Sighting& sighting) {
  Device* device = Find(sighting);
  if (device == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (device->kernelDriver || device->holder != nullptr || device->heldElsewhere) return LIBUSB_ERROR_BUSY;
  device->kernelDriver = true;
  return LIBUSB_SUCCESS;
}

void ChipBus::ResetPort(const Sighting& sighting) {
  if (!Alive(sighting)) return;
  const int id = sighting.id;
  Leave(devices_[static_cast<std::size_t>(id)]);
  // Captures the id, since the sighting may be gone and the entries moved by then. A reset at
  // 50,000 brings the device back at 250,000.
  At(clock_.NowUs() + kReEnumerationUs, [this, id] { Replug(id); });
}

// True means only that the device is still there, not that the time was reached, so the caller has
// to look at the clock. The sighting is copied, but the bus must outlive the returned function.
EmulatedChip::Wait ChipBus::WaitOf(const Sighting& sighting) {
  return [this, sighting](int64_t us) {
    AdvanceToward(us);
    return Alive(sighting);
  };
}

}  // namespace chipemu
