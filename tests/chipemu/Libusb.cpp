// The functions of libusb-1.0 that libftdi1 and the chip driver call, over the emulated bus. Built
// as a library with libusb's own name, so that a test program linked with it loads this one instead
// of the real libusb, and the real libftdi1 above it talks to the emulated chips.

#include <libusb.h>

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

#include "chipemu/ChipBus.h"

using chipemu::ChipBus;
using chipemu::ChipIdentity;

// Submitting only queues a transfer; it is carried out when events are handled, one for each call.
// A cancelled transfer stays in pending until its turn, so each entry in cancelled is in pending
// too.
struct libusb_context {
  // Submitted transfers, in the order they were submitted, and those cancelled among them.
  std::deque<libusb_transfer*> pending;
  std::set<libusb_transfer*> cancelled;
};

// Counted by references: a listing creates it with one, an open handle holds another, and the last
// libusb_unref_device deletes it. The copied identity lets descriptors be read without asking the
// bus again.
struct libusb_device {
  libusb_context* context = nullptr;
  ChipBus::Sighting sighting;
  ChipIdentity identity;  // the descriptors as read when the device was listed
  int references = 1;
};

// Holds a reference to its device from open to close, so the device outlives the list it came
// from. The claimed flag tells libusb_close whether there is still a claim to give up.
struct libusb_device_handle {
  libusb_device* device = nullptr;
  bool claimed = false;
  // The kernel's driver is taken off at the claim and given back at the release.
  bool autoDetach = false;
};

namespace {

// Stands in wherever a caller passes a null context. It is static, so libusb_exit must not delete
// it.
libusb_context defaultContext;

libusb_context* ContextOf(libusb_context* context) {
  return context != nullptr ? context : &defaultContext;
}

// A handle stays allocated after its chip has left, so calls ask the bus about the sighting and do
// not rely on the pointer.
bool Alive(const libusb_device_handle* handle) {
  ChipBus* bus = ChipBus::Installed();
  return bus != nullptr && bus->Alive(handle->device->sighting);
}

// The descriptors of the chip's one configuration: one interface with a bulk endpoint each way.
struct ConfigBlock {
  // Must stay the first member, as callers get a pointer to it alone and freeing casts that back
  // to the whole block. The members point at one another, so a filled block must not be copied or
  // moved.
  libusb_config_descriptor config{};
  libusb_interface interface {};
  libusb_interface_descriptor altsetting{};
  libusb_endpoint_descriptor endpoints[2]{};
};

constexpr unsigned char kEndpointIn = 0x81;
constexpr unsigned char kEndpointOut = 0x02;

// The one path for synchronous and submitted bulk transfers. It blocks in virtual time only: the
// chip's loops call the bus's wait function until the transfer ends.
int Bulk(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length, int* moved,
         unsigned int timeoutMs) {
  *moved = 0;
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr || !bus->Alive(handle->device->sighting)) return LIBUSB_ERROR_NO_DEVICE;
  chipemu::EmulatedChip* chip = bus->ChipOf(handle->device->sighting);
  if (chip == nullptr || length < 0) return LIBUSB_ERROR_IO;
  const int64_t now = bus->clock().NowUs();
  // A time-out of 0 means no limit, as in libusb. Otherwise milliseconds become an absolute
  // moment: 100 ms asked for at 5000 us ends at 105000 us.
  const int64_t deadline = timeoutMs == 0 ? chipemu::SerialSide::kNever : now + int64_t{timeoutMs} * 1000;
  const auto bytes = static_cast<std::size_t>(length);
  const chipemu::EmulatedChip::Wait wait = bus->WaitOf(handle->device->sighting);
  if (endpoint == kEndpointOut) return chip->BulkOut(std::span(data, bytes), deadline, wait, moved);
  if (endpoint == kEndpointIn) return chip->BulkIn(std::span(data, bytes), deadline, wait, moved);
  return LIBUSB_ERROR_PIPE;
}

// A submitted transfer reports its outcome as a status and not as an error code. Codes without a
// counterpart here, such as LIBUSB_ERROR_IO, become the general error.
libusb_transfer_status TransferStatus(int result) {
  switch (result) {
    case LIBUSB_SUCCESS:
      return LIBUSB_TRANSFER_COMPLETED;
    case LIBUSB_ERROR_TIMEOUT:
      return LIBUSB_TRANSFER_TIMED_OUT;
    case LIBUSB_ERROR_NO_DEVICE:
      return LIBUSB_TRANSFER_NO_DEVICE;
    case LIBUSB_ERROR_OVERFLOW:
      return LIBUSB_TRANSFER_OVERFLOW;
    case LIBUSB_ERROR_PIPE:
      return LIBUSB_TRANSFER_STALL;
    default:
      return LIBUSB_TRANSFER_ERROR;
  }
}

// Carries out the oldest submitted transfer and calls its callback; false when none was pending.
bool CompleteOne(libusb_context* context) {
  if (context->pending.empty()) return false;
  libusb_transfer* transfer = context->pending.front();
  // Taken off the queue before the callback runs, so that the callback can submit the same
  // transfer again without getting LIBUSB_ERROR_BUSY; it then goes to the back.
  context->pending.pop_front();
  // Erasing the mark along with the test lets a later submission of the same transfer run
  // normally.
  if (context->cancelled.erase(transfer) == 1) {
    transfer->status = LIBUSB_TRANSFER_CANCELLED;
    transfer->actual_length = 0;
  } else if (transfer->type == LIBUSB_TRANSFER_TYPE_BULK) {
    transfer->status = TransferStatus(Bulk(transfer->dev_handle, transfer->endpoint, transfer->buffer,
                                           transfer->length, &transfer->actual_length, transfer->timeout));
  } else {
    transfer->status = LIBUSB_TRANSFER_ERROR;
    transfer->actual_length = 0;
  }
  // Read before the callback, because a callback may free the transfer itself and its flags could
  // not be read afterwards.
  const bool freeIt = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
  if (transfer->callback != nullptr) transfer->callback(transfer);
  if (freeIt) libusb_free_transfer(transfer);
  return true;
}

}  // namespace

extern "C" {

int libusb_init(libusb_context** context) {
  // A null pointer asks for the default context, which needs no set-up.
  if (context != nullptr) *context = new libusb_context;
  return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context* context) {
  if (context != nullptr && context != &defaultContext) delete context;
}

ssize_t libusb_get_device_list(libusb_context* context, libusb_device*** list) {
  ChipBus* bus = ChipBus::Installed();
  const std::vector<ChipBus::Sighting> found =
      bus != nullptr ? bus->List() : std::vector<ChipBus::Sighting>{};
  // One slot more than there are chips: calloc leaves it null, and that null ends the loop in
  // libusb_free_device_list. With no bus installed the list is empty but still valid, and must be
  // freed as well.
  auto** devices = static_cast<libusb_device**>(std::calloc(found.size() + 1, sizeof(libusb_device*)));
  if (devices == nullptr) return LIBUSB_ERROR_NO_MEM;
  for (std::size_t i = 0; i < found.size(); ++i)
    devices[i] = new libusb_device{ContextOf(context), found[i], bus->IdentityOf(found[i].id)};
  *list = devices;
  return static_cast<ssize_t>(found.size());
}

void libusb_free_device_list(libusb_device** list, int unrefDevices) {
  if (list == nullptr) return;
  // Without the unref, each device keeps the reference from its listing and the caller has to drop
  // it. Devices that were opened survive the unref through their handle's reference.
  if (unrefDevices != 0)
    for (libusb_device** device = list; *device != nullptr; ++device)
      libusb_unref_device(*device);
  std::free(list);
}

libusb_device* libusb_ref_device(libusb_device* device) {
  ++device->references;
  return device;
}

void libusb_unref_device(libusb_device* device) {
  if (device != nullptr && --device->references == 0) delete device;
}

uint8_t libusb_get_bus_number(libusb_device*) {
  return 1;
}

uint8_t libusb_get_device_address(libusb_device* device) {
  return device->sighting.address;
}

int libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
  const ChipIdentity& id = device->identity;
  *descriptor = libusb_device_descriptor{};
  descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
  descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
  descriptor->bcdUSB = 0x0200;
  descriptor->bMaxPacketSize0 = 8;
  descriptor->idVendor = id.vendor;
  descriptor->idProduct = id.product;
  descriptor->bcdDevice = id.release;
  descriptor->iManufacturer = 1;
  descriptor->iProduct = 2;
  // Index 0 tells the host that there is no such string. This agrees with
  // libusb_get_string_descriptor_ascii, which refuses index 3 when the serial is empty.
  descriptor->iSerialNumber = id.serial.empty() ? 0 : 3;
  descriptor->bNumConfigurations = 1;
  return LIBUSB_SUCCESS;
}

int libusb_get_config_descriptor(libusb_device* device, uint8_t index, libusb_config_descriptor** config) {
  if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
  auto* block = new ConfigBlock;
  // The IN endpoint comes first, then OUT. Their addresses are the ones that Bulk accepts, so the
  // two must change together.
  for (int i = 0; i < 2; ++i) {
    libusb_endpoint_descriptor& endpoint = block->endpoints[i];
    endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
    endpoint.bEndpointAddress = i == 0 ? kEndpointIn : kEndpointOut;
    endpoint.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    endpoint.wMaxPacketSize = device->identity.maxPacket;
  }
  block->altsetting.bLength = LIBUSB_DT_INTERFACE_SIZE;
  block->altsetting.bDescriptorType = LIBUSB_DT_INTERFACE;
  block->altsetting.bNumEndpoints = 2;
  block->altsetting.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
  // These pointers lead into the same block, so the single delete in libusb_free_config_descriptor
  // frees everything.
  block->altsetting.endpoint = block->endpoints;
  block->interface.altsetting = &block->altsetting;
  block->interface.num_altsetting = 1;
  block->config.bLength = LIBUSB_DT_CONFIG_SIZE;
  block->config.bDescriptorType = LIBUSB_DT_CONFIG;
  block->config.bNumInterfaces = 1;
  block->config.bConfigurationValue = 1;
  block->config.MaxPower = 45;  // 90 mA
  block->config.interface = &block->interface;
  *config = &block->config;
  return LIBUSB_SUCCESS;
}

void libusb_free_config_descriptor(libusb_config_descriptor* config) {
  // The configuration is the first member of its block.
  delete reinterpret_cast<ConfigBlock*>(config);
}

int libusb_open(libusb_device* device, libusb_device_handle** handle) {
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  // The bus decides whether the chip can be opened. On an error the handle pointer is left unset
  // and no reference is taken.
  if (const int result = bus->Open(device->sighting); result != LIBUSB_SUCCESS) return result;
  *handle = new libusb_device_handle{libusb_ref_device(device)};
  return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle* handle) {
  if (handle == nullptr) return;
  // A claim still held is given up with false where libusb_release_interface passes autoDetach.
  // This has to come before the unref, which may delete the device whose sighting it uses.
  if (handle->claimed)
    if (ChipBus* bus = ChipBus::Installed()) bus->Release(handle->device->sighting, handle, false);
  libusb_unref_device(handle->device);
  delete handle;
}

int libusb_get_configuration(libusb_device_handle* handle, int* config) {
  if (!Alive(handle)) return LIBUSB_ERROR_NO_DEVICE;
  *config = 1;
  return LIBUSB_SUCCESS;
}

int libusb_set_configuration(libusb_device_handle* handle, int config) {
  if (!Alive(handle)) return LIBUSB_ERROR_NO_DEVICE;
  // The one configuration is always active, so choosing 1 changes nothing. The value -1, libusb's
  // way to ask for the unconfigured state, is accepted too, but libusb_get_configuration still
  // reports 1.
  return config == 1 || config == -1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_claim_interface(libusb_device_handle* handle, int interfaceNumber) {
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr || !bus->Alive(handle->device->sighting)) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  // autoDetach is read at this moment, so it has to be set before the claim to have an effect on
  // it. A failed claim leaves claimed as it was.
  const int result = bus->Claim(handle->device->sighting, handle, handle->autoDetach);
  if (result == LIBUSB_SUCCESS) handle->claimed = true;
  return result;
}

int libusb_release_interface(libusb_device_handle* handle, int interfaceNumber) {
  if (interfaceNumber != 0 || !handle->claimed) return LIBUSB_ERROR_NOT_FOUND;
  // Cleared before the bus is asked, so that a handle whose chip has left counts as released and
  // libusb_close does not release it a second time.
  handle->claimed = false;
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr || !bus->Alive(handle->device->sighting)) return LIBUSB_ERROR_NO_DEVICE;
  bus->Release(handle->device->sighting, handle, handle->autoDetach);
  return LIBUSB_SUCCESS;
}

// The kernel's serial driver has each chip as it arrives, as on a Linux machine.
int libusb_kernel_driver_active(libusb_device_handle* handle, int interfaceNumber) {
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  return bus->KernelDriverActive(handle->device->sighting);
}

int libusb_detach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  return bus->DetachKernelDriver(handle->device->sighting);
}

int libusb_attach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (interfaceNumber != 0) return LIBUSB_ERROR_NOT_FOUND;
  return bus->AttachKernelDriver(handle->device->sighting);
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
  // Only noted here; the driver is not touched until the next claim or release.
  handle->autoDetach = enable != 0;
  return LIBUSB_SUCCESS;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                                       int length) {
  if (!Alive(handle)) return LIBUSB_ERROR_NO_DEVICE;
  const ChipIdentity& id = handle->device->identity;
  const std::string* text = index == 1   ? &id.manufacturer
                            : index == 2 ? &id.description
                            : index == 3 ? &id.serial
                                         : nullptr;
  // Only an empty serial is refused. An empty manufacturer or description is answered with a
  // string of length 0.
  if (text == nullptr || (index == 3 && text->empty())) return LIBUSB_ERROR_PIPE;
  if (length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
  // One byte is kept for the terminating zero, which the result does not count: an 8-character
  // serial read with length 5 gives 4 characters and returns 4.
  const std::size_t n = std::min(text->size(), static_cast<std::size_t>(length - 1));
  std::memcpy(data, text->data(), n);
  data[n] = 0;
  return static_cast<int>(n);
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                            uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                            unsigned int) {
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr || !bus->Alive(handle->device->sighting)) return LIBUSB_ERROR_NO_DEVICE;
  chipemu::EmulatedChip* chip = bus->ChipOf(handle->device->sighting);
  if (chip == nullptr) return LIBUSB_ERROR_PIPE;
  // A null buffer becomes an empty span whatever length says, so an IN request then returns 0
  // bytes. The time-out goes unused because the chip answers without waiting.
  return chip->Control({requestType, request, value, index}, std::span(data, data == nullptr ? 0 : length));
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                         int length, int* transferred, unsigned int timeout) {
  // Counted in a local variable because transferred may be null. The count is passed on after an
  // error as well, since a time-out can follow packets that were already moved.
  int moved = 0;
  const int result = Bulk(handle, endpoint, data, length, &moved, timeout);
  if (transferred != nullptr) *transferred = moved;
  return result;
}

// The device leaves the bus and enumerates again: the handle is no longer valid.
int libusb_reset_device(libusb_device_handle* handle) {
  ChipBus* bus = ChipBus::Installed();
  if (bus == nullptr || !bus->Alive(handle->device->sighting)) return LIBUSB_ERROR_NO_DEVICE;
  bus->ResetPort(handle->device->sighting);
  // In libusb this code means that the device must be found and opened again, so callers get it
  // even though the reset was carried out.
  return LIBUSB_ERROR_NOT_FOUND;
}

libusb_transfer* libusb_alloc_transfer(int isoPackets) {
  // The isochronous packet descriptors lie directly behind the structure in one allocation; a
  // negative count adds none. The zeroed memory leaves the flags clear and the callback null,
  // which CompleteOne tests for.
  const std::size_t size = sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) *
                                                         static_cast<std::size_t>(std::max(isoPackets, 0));
  auto* transfer = static_cast<libusb_transfer*>(std::calloc(1, size));
  if (transfer != nullptr) transfer->num_iso_packets = isoPackets;
  return transfer;
}

void libusb_free_transfer(libusb_transfer* transfer) {
  if (transfer == nullptr) return;
  // The buffer must come from malloc when this flag is set, as it is given to free.
  if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0) std::free(transfer->buffer);
  std::free(transfer);
}

int libusb_submit_transfer(libusb_transfer* transfer) {
  if (!Alive(transfer->dev_handle)) return LIBUSB_ERROR_NO_DEVICE;
  libusb_context* context = transfer->dev_handle->device->context;
  // A transfer may be queued only once, because cancelling and completing identify it by its
  // pointer.
  if (std::find(context->pending.begin(), context->pending.end(), transfer) != context->pending.end())
    return LIBUSB_ERROR_BUSY;
  context->pending.push_back(transfer);
  return LIBUSB_SUCCESS;
}

int libusb_cancel_transfer(libusb_transfer* transfer) {
  libusb_context* context = transfer->dev_handle->device->context;
  if (std::find(context->pending.begin(), context->pending.end(), transfer) == context->pending.end())
    return LIBUSB_ERROR_NOT_FOUND;
  // Only marks the transfer. Its callback comes later, from CompleteOne, with the cancelled status
  // and in its old place in the queue; cancelling it twice before then changes nothing more.
  context->cancelled.insert(transfer);
  return LIBUSB_SUCCESS;
}

int libusb_handle_events_timeout_completed(libusb_context* context, timeval* tv, int* completed) {
  // The caller's flag is already set, so the call returns without running a transfer or moving the
  // clock.
  if (completed != nullptr && *completed != 0) return LIBUSB_SUCCESS;
  // At most one transfer for each call, so callers loop until theirs is done. The transfer's own
  // time-out bounds its wait, not tv.
  if (CompleteOne(ContextOf(context))) return LIBUSB_SUCCESS;
  // Nothing to do: the call waits out its time-out.
  if (ChipBus* bus = ChipBus::Installed(); bus != nullptr && tv != nullptr) {
    // Seconds and microseconds are added up: 1 s and 500000 us move the clock by 1500000 us. What
    // fell due on the bus in that time is run afterwards.
    bus->clock().AdvanceUs(int64_t{tv->tv_sec} * 1'000'000 + tv->tv_usec);
    bus->RunDue();
  }
  return LIBUSB_SUCCESS;
}

int libusb_handle_events_timeout(libusb_context* context, timeval* tv) {
  return libusb_handle_events_timeout_completed(context, tv, nullptr);
}

}  // extern "C"
