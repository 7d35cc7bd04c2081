#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumark {

class LinkEvents;
class OutputBuffer;
class StrikeEvents;
class UsbDriver;
struct State;

// The decoder of the machine's messages: the one place where bytes from the machine are read and
// acted on.
class MessageDecoder {
 public:
  MessageDecoder(State& state, UsbDriver& usb, OutputBuffer& out, StrikeEvents& strikes, LinkEvents& events)
      : state_(state), usb_(usb), out_(out), strikes_(strikes), events_(events) {}

  // Reads and acts on every message that has arrived; returns when no further message code waits,
  // when the link has failed, or after a processor failure report.
  void IncomByte();

  // Answers a resynchronisation request: the run of 240s, the input read off, and during a job the
  // strikes the machine threw away taken back and the move to the target sent again. The job asks
  // for it too when the machine does not answer at the job's end: its request may have been lost on
  // the line. Returns true (the message was handled).
  bool Resynchronise();
  // The link is let go while the answer to a resynchronisation request of the job's machine is
  // written out (the window closes in a yield of its run of 240s): what has come in is read off and
  // the strikes the machine threw away are taken back now, before the job's file is written for
  // the last time, as the answer would have done once written out. True when an answer was under
  // way: the machine, waiting for the rest of its run of 240s, answers nothing until it has it.
  bool SettleResyncUnderWay();

 private:
  // Reads up to `into.size()` bytes with the given read time-out; the number of bytes that came.
  uint32_t Read(std::span<uint8_t> into, int32_t readTimeoutMs);
  // Each returns false when the message was short or did not fit: an input error.
  bool IdentityReply();
  bool StrikeConfirmation();
  bool AxisValue();
  // A machine that reports a processor failure strikes nothing more: a power cycle empties its
  // bridge chip. What the chip holds is thrown away now, so that a report that was only noise on the
  // line does not leave the machine striking unheard, and the strikes it has not confirmed are
  // pending again.
  void StopStrikingAfterFailure();
  // What comes in behind a resynchronisation request, read to its end.
  std::vector<uint8_t> ReadBehind();
  // The strike confirmations of the job among bytes read after a resynchronisation request.
  void ConfirmStrikesAmong(std::span<const uint8_t> bytes);
  // The dot of a strike confirmation's four position bytes, when it lies inside the map.
  std::optional<int32_t> DotOf(std::span<const uint8_t> position) const;
  void DrainAfterInputError();

  State& state_;
  UsbDriver& usb_;
  // The answer to a resynchronisation request is queued there.
  OutputBuffer& out_;
  StrikeEvents& strikes_;
  LinkEvents& events_;
  // Resynchronisations under way: each answer's write-out runs the decoder again, which may meet
  // the next request before the first is answered.
  int resyncDepth_ = 0;
  // The stream number the latest request under way was answered behind; -1 while none is.
  int64_t resyncFrom_ = -1;
};

}  // namespace lumark
