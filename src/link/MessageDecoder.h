#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/InputBound.h"

namespace lumark {

class LinkEvents;
class OutputBuffer;
class Platform;
class StrikeEvents;
class UsbDriver;
struct State;

// The decoder of the machine's messages: the one place where bytes from the machine are read and
// acted on.
class MessageDecoder {
 public:
  MessageDecoder(State& state, Platform& platform, UsbDriver& usb, OutputBuffer& out, StrikeEvents& strikes,
                 LinkEvents& events)
      : state_(state), platform_(platform), usb_(usb), out_(out), strikes_(strikes), events_(events) {}

  // Reads and acts on the messages that have arrived; returns when no further message code waits,
  // when the link has failed, after a processor failure report, or once the call has taken its share
  // of the input (InputBound): the rest waits for the next call. A message begun is read whole.
  void IncomByte();

  // Whether input is still to be read off before messages can be told apart again: the bound left a
  // drain after an input error, or the bytes behind a resynchronisation request, unfinished. Nothing
  // is written to the machine meanwhile, so that it falls silent, which is where reading off ends.
  bool ReadingOff() const;

  // Answers a resynchronisation request: the run of 240s, the input read off, and during a job the
  // strikes the machine threw away taken back and the move to the target sent again. The job asks
  // for it too when the machine does not answer at the job's end: its request may have been lost on
  // the line. Returns true (the message was handled).
  bool Resynchronise();
  // The link is let go while the answer to a resynchronisation request of the job's machine is
  // written out (the window closes in a yield of its run of 240s), or while what came in behind
  // such a request is still being read off: what has come in is read off and the strikes the
  // machine threw away are taken back now, before the job's file is written for the last time, as
  // the answer would have done once complete. True when an answer was under way: the machine,
  // waiting for the rest of its run of 240s, answers nothing until it has it.
  bool SettleResyncUnderWay();
  // Whether a resynchronisation request is being answered: its run of 240s written out and what
  // came in behind it read off.
  bool Resynchronising() const { return resyncDepth_ > 0; }

 private:
  // Input that a call had to leave unread while the start of the next message was unknown, and what
  // is to be done once it has been read off.
  struct UnfinishedReadOff {
    int32_t handle = 0;         // of the connection it came on
    std::vector<uint8_t> last;  // the last bytes read: perhaps the start of a strike confirmation
    bool honour = false;        // the job's strike confirmations among it count
    bool cyclePort = false;     // it follows an input error that cycles the port
    // Behind a resynchronisation request of the job's machine: the stream number the request was
    // answered behind, from which the strikes the machine threw away are taken back.
    std::optional<int64_t> takeBackFrom;
  };

  // Reads up to `into.size()` bytes with the given read time-out; the number of bytes that came.
  uint32_t Read(std::span<uint8_t> into, int32_t readTimeoutMs);
  InputBound StartBound();
  bool Spent(const InputBound& bound);
  // Each returns false when the message was short or did not fit: an input error.
  bool IdentityReply();
  bool StrikeConfirmation();
  bool AxisValue();
  // A machine that reports a processor failure strikes nothing more: a power cycle empties its
  // bridge chip. What the chip holds is thrown away now, so that a report that was only noise on the
  // line does not leave the machine striking unheard, and the strikes it has not confirmed are
  // pending again.
  void StopStrikingAfterFailure();
  // The strike confirmations of the job among bytes read off; the number of leading bytes looked
  // at, behind which the start of a confirmation may wait for the next bytes.
  std::size_t ConfirmStrikesAmong(std::span<const uint8_t> bytes);
  // The dot of a strike confirmation's four position bytes, when it lies inside the map.
  std::optional<int32_t> DotOf(std::span<const uint8_t> position) const;
  void DrainAfterInputError(const InputBound& bound);
  void CyclePort();

  // Reads the input off, `bytesPerRead` at a time, until a read delivers nothing (true) or the
  // bound is spent (false), honouring the job's strike confirmations among it when `honour`. What
  // the bound leaves is read off at the start of the next call; an unfinished read-off goes on here.
  bool ReadOff(std::size_t bytesPerRead, const InputBound& bound, bool honour);
  // Reads into `into`, `bytesPerRead` at a time (at most 16), until a read delivers nothing (true) or
  // the bound is spent (false); at least one read is made.
  bool ReadUntilSilent(std::vector<uint8_t>& into, std::size_t bytesPerRead, const InputBound& bound);
  // Goes on with what an earlier call left to read off; false when the bound is spent first.
  bool FinishReadOff(const InputBound& bound);
  // The read-off has come to its end: what waited for it is done.
  void EndReadOff();
  // The read-off ends with the connection it came on, which fails or is let go: the strikes a
  // resynchronisation threw away are taken back all the same; the port it would have cycled is gone.
  void AbandonReadOff();
  void ForgetReadOffOfAnotherConnection();
  // The machine threw away what it received from the bad command up to the run of 240s: the strikes
  // sent up to `resyncFrom` that it has not confirmed were never made.
  void SettleDiscarded(int64_t resyncFrom);

  State& state_;
  // Its tick bounds the time of a call.
  Platform& platform_;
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
  // Bytes read from the machine since the start, counted against the bound of each call.
  uint64_t taken_ = 0;
  std::optional<UnfinishedReadOff> readOff_;
};

}  // namespace lumark
