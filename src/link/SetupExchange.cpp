#include "link/SetupExchange.h"

#include <array>
#include <initializer_list>

#include "core/Platform.h"
#include "core/State.h"
#include "core/Ticks.h"
#include "link/MessageDecoder.h"
#include "link/OutputBuffer.h"

namespace lumark {

namespace {

constexpr int32_t kTimeWait = SetupExchange::kRequestWait;
constexpr int32_t kWaitStepMs = 10;
constexpr std::array<uint8_t, 7> kStatusRequest{0, 0, 0, 0, 144, 0, 0};
constexpr uint8_t kMachineNumber = 70;

// Raises the flag, when asked to, for as long as it lives.
class RaisedWhile {
 public:
  RaisedWhile(bool& flag, bool raise) : flag_(flag), raised_(raise) {
    if (raised_) flag_ = true;
  }
  ~RaisedWhile() {
    if (raised_) flag_ = false;
  }
  RaisedWhile(const RaisedWhile&) = delete;
  RaisedWhile& operator=(const RaisedWhile&) = delete;

 private:
  bool& flag_;
  bool raised_;
};

}  // namespace

void SetupExchange::QueueStatusRequest() {
  out_.SendCommand(kStatusRequest);
}

uint8_t SetupExchange::Stan_Get_Setup(int32_t TimeOut, int32_t RequestWait) {
  const State& s = state_;
  // A question asked inside the yield of another (a link recovery the timer began) waits as the
  // link's own exchanges do.
  const bool yields = windowKeptAlive_ > 0 && !yielding_;
  const RaisedWhile yielding(yielding_, yields);
  if (!AskWhoItIs(TimeOut, RequestWait)) return 0;
  int32_t start = platform_.Tick();
  int32_t waited = 0;
  do {
    const int32_t now = platform_.Tick();
    if (ElapsedMs(now, start) >= kWaitStepMs) {
      start = now;
      waited += kWaitStepMs;
    }
    if (s.LinkCode != link_code::kOnline) return 0;
    if (const uint8_t code = TakeInAnswer(); code != 0) return code;
    if (yields) platform_.Yield();
  } while (waited <= TimeOut);
  return s.FirmwareCode;
}

bool SetupExchange::AskWhoItIs(int32_t TimeOut, int32_t RequestWait) {
  State& s = state_;
  OutputBuffer& out = out_;
  s.FirmwareCode = 0;
  s.MachineX = -1;
  s.MachineY = -1;
  s.EchoNo = 255;
  if (s.LinkCode != link_code::kOnline) return false;

  // Everything sent before the request is written first, so the reply comes after the machine has
  // received it all.
  out.Flush(TimeOut);
  for (const uint8_t b : kStatusRequest)
    out.SendByte(b, RequestWait);
  out.Flush(RequestWait);
  return true;
}

uint8_t SetupExchange::TakeInAnswer() {
  decoder_.IncomByte();
  return state_.FirmwareCode;
}

void SetupExchange::Stan_Setup() {
  State& s = state_;
  if (s.LinkCode != link_code::kOnline) return;
  s.EchoNo = 255;
  for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
    out_.SendBytes({0, 0, 0, 0, kMachineNumber, s.MachineNo}, kTimeWait);
    out_.Flush(kTimeWait);
    platform_.Sleep(100);
    const uint8_t code = Stan_Get_Setup(100);
    if (s.LinkCode != link_code::kOnline) return;
    if (code > 0 && s.EchoNo == s.MachineNo) return;
  }
  // A device that answers but never takes its number is no machine the program can tell apart
  // from the others: it is reported as not recognised rather than asked for ever.
  s.LinkCode = link_code::kNotRecognised;
}

}  // namespace lumark
