#include "machine/ResponseTest.h"

#include <array>

#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "link/CheckByte.h"
#include "link/LinkStatus.h"
#include "link/OutputBuffer.h"
#include "link/UsbDriver.h"
#include "selection/MachineList.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int32_t kIdentifyRepeats = 4;

// What each button makes the machine do: its strike and return times (µs) and how many strikes.
struct Response {
  int32_t strikeUs;
  int32_t returnUs;
  int strikes;
};
constexpr Response kResponses[] = {
    {5000, 10000, 1},  // "Удар": one strike to be seen and heard
    {300, 100, 1001},  // "Звук": the needle buzzes
};

}  // namespace

void ResponseTest::SelUdar_Click(int16_t Index) {
  State& s = p_.state;
  if (Index < 0 || Index > 1) return;
  // The test opens a machine for itself only; an online machine's link is not taken from it.
  if (s.LinkCode == link_code::kOnline) return;
  const int selected = p_.window(N::StanList).listIndex;
  if (selected < s.DevStateList.kFirst || selected > s.DevStateList.kLast) return;
  if (s.DevStateList[selected] != 1) return;

  const Response& response = kResponses[Index];
  const RunningOperation::Scope test = p_.operation.Begin(Operation::MachineTest);
  s.Link.Opened();
  StoreStatus(s, p_.usb.FT_Open(s.DevIndexList[selected], &s.DevHandle));
  p_.usb.FT_ResetDevice(s.DevHandle);
  for (int i = 0; i < kIdentifyRepeats; ++i)
    p_.machines.QueueIdentification();
  QueueRegister(64, response.strikeUs);
  QueueRegister(65, response.returnUs);
  for (int i = 0; i < response.strikes; ++i)
    p_.out.SendByte(32, OutputBuffer::kTimeWait);
  p_.out.SendBytes({96, 97, 0}, OutputBuffer::kTimeWait);
  p_.out.Flush(OutputBuffer::kTimeWait);
  p_.usb.FT_Close(s.DevHandle);
  s.Link.Closed();
  s.LinkCode = link_code::kNoMachine;
}

void ResponseTest::QueueRegister(uint8_t command, int32_t microseconds) {
  // Written straight to the machine: the cache of sent timings is left alone, and the next opening
  // of a machine forgets it anyway.
  const int32_t word = 65535 - microseconds;
  p_.out.SendByte(command, OutputBuffer::kTimeWait);
  p_.out.SendWord(word);
  const std::array data{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF)};
  p_.out.SendByte(CheckByte(data), OutputBuffer::kTimeWait);
}

}  // namespace lumark
