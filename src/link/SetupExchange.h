#pragma once

#include <cstdint>

namespace lumark {

class MessageDecoder;
class OutputBuffer;
class Platform;
struct State;

// The status request and the machine number: question and answer with the machine.
class SetupExchange {
 public:
  SetupExchange(State& state, Platform& platform, OutputBuffer& out, MessageDecoder& decoder)
      : state_(state), platform_(platform), out_(out), decoder_(decoder) {}

  static constexpr int32_t kRequestWait = 10000;

  // Asks the machine for its identity and waits up to TimeOut ms (counted in 10 ms steps) for the
  // reply. The firmware code, or 0 when no valid reply came or the link is not online. RequestWait
  // is how long the request's own write-out may go without progress: discovery passes a short one,
  // so that a device that takes no more bytes is passed over at once instead of holding the scan.
  uint8_t Stan_Get_Setup(int32_t TimeOut, int32_t RequestWait = kRequestWait);
  // The question of Stan_Get_Setup without its wait: an earlier answer is forgotten, everything
  // queued is written out (TimeOut: how long that may go without progress), then the status
  // request. False when the link is not online.
  bool AskWhoItIs(int32_t TimeOut, int32_t RequestWait = kRequestWait);
  // Takes in what the machine has sent: the firmware code of its answer, 0 while none came.
  uint8_t TakeInAnswer();
  // The status request queued behind whatever is queued, without a write-out or a wait of its own:
  // the reply comes through the decoder once the machine has worked its way to it.
  void QueueStatusRequest();
  // Gives the machine MachineNo as its number, again and again until it reports that number back;
  // after kNumberAttempts without it the link ends as not recognised (LinkCode 52).
  void Stan_Setup();
  static constexpr int kNumberAttempts = 30;

  // While one is held, the wait of Stan_Get_Setup keeps the window alive: it yields to the event
  // loop on every pass. The end of a job waits there for the machine to work off the carriage's
  // return to the start point, seconds at the machine's own pace. The link's own short exchanges
  // (discovery, recovery, the number) wait without.
  class WindowKeptAlive {
   public:
    explicit WindowKeptAlive(SetupExchange& setup) : setup_(setup) { ++setup_.windowKeptAlive_; }
    ~WindowKeptAlive() { --setup_.windowKeptAlive_; }
    WindowKeptAlive(const WindowKeptAlive&) = delete;
    WindowKeptAlive& operator=(const WindowKeptAlive&) = delete;

   private:
    SetupExchange& setup_;
  };

 private:
  State& state_;
  Platform& platform_;
  OutputBuffer& out_;
  MessageDecoder& decoder_;
  int windowKeptAlive_ = 0;
  bool yielding_ = false;  // a wait that yields is under way
};

}  // namespace lumark
