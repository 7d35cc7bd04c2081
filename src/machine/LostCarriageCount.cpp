#include "machine/LostCarriageCount.h"

#include <array>
#include <cstdint>

#include "core/State.h"
#include "link/OutputBuffer.h"
#include "link/UsbDriver.h"

namespace lumark {

namespace {

// The identification sequence twice brings the machine in step whatever it was in the middle of
// (the tail of a command cut by the purge, or the wait for a resynchronisation); then the drives-off
// of a machine that is let go: drives off, fillers, release, drives off.
constexpr std::array<uint8_t, 21> kDrivesOffInStep{
    242, 241, 247, 243, 243, 244, 240, 242, 241, 247, 243, 243, 244, 240, 97, 0, 0, 0, 96, 97, 0,
};

}  // namespace

void LetGoOfLostCount(State& state, UsbDriver& usb, OutputBuffer& out) {
  if (state.LinkCode != link_code::kOnline) return;
  usb.FT_Purge(state.DevHandle, kPurgeTransmit);
  out.Discard();  // nothing more is for a machine that counts its carriage afresh
  // Written straight to the device, not through the queue: a write-out runs the main tick and takes
  // in the machine's messages, and what it confirms in its new count is nothing to weigh any more.
  uint32_t written = 0;
  usb.FT_Write(state.DevHandle, kDrivesOffInStep, &written);
  state.MotorsOn = 0;
  usb.FT_Close(state.DevHandle);
  state.Link.Closed();
  state.LinkCode = link_code::kNoMachine;
}

}  // namespace lumark
