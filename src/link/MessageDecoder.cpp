#include "link/MessageDecoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/Platform.h"
#include "core/Rounding.h"
#include "core/State.h"
#include "link/CheckByte.h"
#include "link/LinkEvents.h"
#include "link/LinkStatus.h"
#include "link/OutputBuffer.h"

namespace lumark {

namespace {

// Message codes, machine to program.
constexpr uint8_t kUnusedByte = 2;
constexpr uint8_t kProcessorFailure = 4;
constexpr uint8_t kBadDataReceived = 6;
constexpr uint8_t kKeepWaiting = 7;
constexpr uint8_t kAxisX = 20;
constexpr uint8_t kAxisY = 21;
constexpr uint8_t kIdentity = 100;
constexpr uint8_t kStruck = 101;

constexpr int32_t kCodeTimeoutMs = 1;
constexpr int32_t kBodyTimeoutMs = 100;
constexpr uint8_t kResyncByte = 240;
constexpr int kResyncBytes = 128;
constexpr int32_t kErrorsPerPortCycle = 32;
constexpr std::size_t kDrainBytesPerRead = 16;
constexpr std::size_t kConfirmationBytes = 6;
// A burst of resynchronisation requests while the device takes data slowly would nest one answer
// inside the other without end; past this depth the input waits for the calls further out.
constexpr int kMaxNestedResyncs = 8;

int32_t Word(uint8_t low, uint8_t high) {
  return high * 256 + low;
}

// A position in machine units as dots: half a unit per dot at Qualy 1, ties to the even neighbour.
int32_t MachineUnitsToDots(int32_t units, int32_t qualy) {
  return RoundToInt32(units / 2.0 * qualy);
}

}  // namespace

uint32_t MessageDecoder::Read(std::span<uint8_t> into, int32_t readTimeoutMs) {
  State& s = state_;
  out_.USB_Time(readTimeoutMs, -1);
  uint32_t got = 0;
  const FtStatus status = usb_.FT_Read(s.DevHandle, into, &got);
  // A failure already on record (a write-out inside this call that stalled) is not erased by a
  // read that succeeds after it.
  if (s.LinkCode == link_code::kOnline) StoreStatus(s, status);
  got = std::min(got, static_cast<uint32_t>(into.size()));
  taken_ += got;
  return got;
}

InputBound MessageDecoder::StartBound() {
  return InputBound(taken_, platform_.Tick());
}

bool MessageDecoder::Spent(const InputBound& bound) {
  return bound.Spent(taken_, platform_.Tick());
}

void MessageDecoder::IncomByte() {
  State& s = state_;
  if (s.LinkCode != link_code::kOnline) {
    AbandonReadOff();
    return;
  }
  const InputBound bound = StartBound();
  // Reading off answers no message, so it goes on at any depth of resynchronisations: a write-out
  // that waits for it must not wait in vain.
  if (!FinishReadOff(bound) || resyncDepth_ >= kMaxNestedResyncs) return;
  bool inputError = false;
  // The mark stays set for the rest of the call: the start of the next message is no longer known.
  while (s.LinkCode == link_code::kOnline && !readOff_ && !Spent(bound)) {
    std::array<uint8_t, 1> code{};
    if (Read(code, kCodeTimeoutMs) == 0 || s.LinkCode != link_code::kOnline) return;
    bool handled = true;
    switch (code[0]) {
      case kUnusedByte: {
        std::array<uint8_t, 1> dropped{};
        handled = Read(dropped, kBodyTimeoutMs) == dropped.size();
        break;
      }
      case kProcessorFailure:
        s.LinkCode = link_code::kProcessorFailure;
        if (s.JobState == 1) StopStrikingAfterFailure();
        return;
      case kBadDataReceived:
        handled = Resynchronise();
        break;
      case kKeepWaiting:
        s.StallMs = 0;
        break;
      case kIdentity:
        handled = IdentityReply();
        break;
      case kStruck:
        handled = StrikeConfirmation();
        break;
      case kAxisX:
      case kAxisY:
        handled = AxisValue();
        break;
      default:
        handled = false;
        break;
    }
    if (!handled) inputError = true;
    if (inputError) DrainAfterInputError(bound);
  }
}

bool MessageDecoder::ReadingOff() const {
  return readOff_ && readOff_->handle == state_.DevHandle;
}

bool MessageDecoder::Resynchronise() {
  State& s = state_;
  const int64_t queuedBeforeResync = out_.Queued();
  struct Answering {
    Answering(MessageDecoder& d, int64_t from) : decoder(d), outerFrom(d.resyncFrom_) {
      ++decoder.resyncDepth_;
      decoder.resyncFrom_ = from;
    }
    ~Answering() {
      --decoder.resyncDepth_;
      decoder.resyncFrom_ = outerFrom;
    }
    MessageDecoder& decoder;
    int64_t outerFrom;
  } answering(*this, queuedBeforeResync);
  ++s.LinkStats[1];
  for (int i = 0; i < kResyncBytes; ++i)
    out_.SendByte(kResyncByte, OutputBuffer::kTimeWait);
  // A link recovery that asks a device who it is does not know yet whether it is the job's machine:
  // it gets the run of 240s and nothing else (what the lost link took with it is settled once the
  // machine is found).
  const bool jobsMachine = s.JobState == 1 && !s.Link.Searching();
  // What comes in behind the request is read off. The request may have been noise on the line while
  // the machine was working in step: the strikes it confirms meanwhile are honoured, and only then
  // are the others taken back, once the reading off has ended.
  const bool silent = ReadOff(1, StartBound(), jobsMachine);
  if (jobsMachine && silent) SettleDiscarded(queuedBeforeResync);
  if (jobsMachine && !silent)
    readOff_->takeBackFrom = std::max(readOff_->takeBackFrom.value_or(0), queuedBeforeResync);
  events_.Resynchronised(jobsMachine);
  return true;
}

void MessageDecoder::SettleDiscarded(int64_t resyncFrom) {
  strikes_.TakeBackDiscarded(resyncFrom);
  strikes_.Doubt();
}

bool MessageDecoder::SettleResyncUnderWay() {
  const State& s = state_;
  const bool answerUnderWay = resyncFrom_ >= 0;
  if (s.JobState != 1 || s.Link.Searching()) return answerUnderWay;
  if (answerUnderWay) {
    ReadOff(1, StartBound(), true);
    strikes_.TakeBackDiscarded(resyncFrom_);
  } else if (ReadingOff() && readOff_->takeBackFrom) {
    ReadOff(1, StartBound(), true);
  }
  AbandonReadOff();
  return answerUnderWay;
}

void MessageDecoder::StopStrikingAfterFailure() {
  State& s = state_;
  usb_.FT_Purge(s.DevHandle, kPurgeTransmit);
  strikes_.TakeBackDiscarded(out_.Queued());
}

std::size_t MessageDecoder::ConfirmStrikesAmong(std::span<const uint8_t> bytes) {
  std::size_t i = 0;
  for (; i + kConfirmationBytes <= bytes.size(); ++i) {
    const std::span<const uint8_t> body = bytes.subspan(i + 1, kConfirmationBytes - 1);
    if (bytes[i] != kStruck || body[4] != CheckByte(body.first(4))) continue;
    const std::optional<int32_t> index = DotOf(body.first(4));
    // Only a strike the job is waiting for: anything else among noise is no confirmation.
    if (!index || !strikes_.OnAccount(*index)) continue;
    strikes_.Confirmed(*index);
    i += kConfirmationBytes - 1;
  }
  return i;
}

bool MessageDecoder::IdentityReply() {
  State& s = state_;
  std::array<uint8_t, 10> reply{};
  const bool complete = Read(reply, kBodyTimeoutMs) == reply.size();
  const bool readOk = s.LinkCode == link_code::kOnline;
  const bool signature = reply[0] == 35 && reply[1] == 6 && reply[2] == 28;
  const bool firmware = reply[3] >= 53 && reply[3] <= 55;
  if (complete && readOk && signature && firmware) {
    s.FirmwareCode = static_cast<uint8_t>(reply[3] - 52);
    s.MachineX = Word(reply[4], reply[5]);
    s.MachineY = Word(reply[6], reply[7]);
    s.EchoNo = reply[9];
    strikes_.Identified();
  }
  return complete;  // a reply from something else is dropped without counting an error
}

bool MessageDecoder::StrikeConfirmation() {
  std::array<uint8_t, 5> body{};
  if (Read(body, kBodyTimeoutMs) != body.size()) return false;
  if (body[4] != CheckByte(std::span(body).first(4))) return true;  // dropped, not counted
  const std::optional<int32_t> index = DotOf(std::span(body).first(4));
  if (!index) return false;
  strikes_.Confirmed(*index);
  return true;
}

std::optional<int32_t> MessageDecoder::DotOf(std::span<const uint8_t> position) const {
  const State& s = state_;
  const int32_t x = MachineUnitsToDots(Word(position[0], position[1]), s.Qualy);
  const int32_t y = MachineUnitsToDots(Word(position[2], position[3]), s.Qualy);
  if (x < 0 || x >= s.W || y < 0 || y >= s.H) return std::nullopt;
  const int64_t index = x + static_cast<int64_t>(y) * s.W;
  if (index >= static_cast<int64_t>(s.Pending.size()) || index >= static_cast<int64_t>(s.Tones.size()))
    return std::nullopt;
  return static_cast<int32_t>(index);
}

bool MessageDecoder::AxisValue() {
  std::array<uint8_t, 3> body{};
  if (Read(body, kBodyTimeoutMs) != body.size()) return false;
  return body[2] == CheckByte(std::span(body).first(2));  // the value itself is of no use here
}

void MessageDecoder::DrainAfterInputError(const InputBound& bound) {
  State& s = state_;
  // Where the next message starts is lost: everything pending is read off. The machine may go on
  // confirming its strikes meanwhile; those confirmations are honoured. The error counts once, in
  // the call that found it, however many calls the reading off takes.
  const bool silent = ReadOff(kDrainBytesPerRead, bound, s.JobState == 1);
  ++s.LinkStats[2];
  if (s.LinkStats[2] % kErrorsPerPortCycle != 0) return;
  // As after a drain read to its end, the port is cycled once the line has fallen silent: the
  // machine has worked off its strikes by then, and none is lost under way.
  if (silent) {
    CyclePort();
  } else {
    readOff_->cyclePort = true;
  }
}

void MessageDecoder::CyclePort() {
  State& s = state_;
  usb_.FT_CyclePort(s.DevHandle);
  ++s.LinkStats[0];
  s.Link.PortCycled();
}

bool MessageDecoder::ReadOff(std::size_t bytesPerRead, const InputBound& bound, bool honour) {
  ForgetReadOffOfAnotherConnection();
  if (!readOff_)
    readOff_ = UnfinishedReadOff{
        .handle = state_.DevHandle, .last = {}, .honour = false, .cyclePort = false, .takeBackFrom = {}};
  UnfinishedReadOff& left = *readOff_;
  left.honour = left.honour || honour;
  std::vector<uint8_t> bytes = std::move(left.last);
  const bool silent = ReadUntilSilent(bytes, bytesPerRead, bound);
  const std::size_t looked = left.honour ? ConfirmStrikesAmong(bytes)
                                         : bytes.size() - std::min(bytes.size(), kConfirmationBytes - 1);
  const std::span<const uint8_t> unlooked = std::span(bytes).subspan(looked);
  left.last.assign(unlooked.begin(), unlooked.end());
  if (silent) EndReadOff();
  return silent;
}

bool MessageDecoder::ReadUntilSilent(std::vector<uint8_t>& into, std::size_t bytesPerRead,
                                     const InputBound& bound) {
  std::array<uint8_t, kDrainBytesPerRead> chunk{};
  do {
    const uint32_t got = Read(std::span(chunk).first(bytesPerRead), kBodyTimeoutMs);
    if (got == 0) return true;
    into.insert(into.end(), chunk.begin(), chunk.begin() + got);
  } while (!Spent(bound));
  return false;
}

bool MessageDecoder::FinishReadOff(const InputBound& bound) {
  ForgetReadOffOfAnotherConnection();
  if (!readOff_) return true;
  return ReadOff(kDrainBytesPerRead, bound, readOff_->honour);
}

void MessageDecoder::EndReadOff() {
  const UnfinishedReadOff ended = std::move(*readOff_);
  readOff_.reset();
  if (ended.takeBackFrom) SettleDiscarded(*ended.takeBackFrom);
  if (ended.cyclePort) CyclePort();
}

void MessageDecoder::ForgetReadOffOfAnotherConnection() {
  // What it would have settled was settled when that connection was let go.
  if (readOff_ && !ReadingOff()) readOff_.reset();
}

void MessageDecoder::AbandonReadOff() {
  ForgetReadOffOfAnotherConnection();
  if (!readOff_) return;
  const UnfinishedReadOff abandoned = std::move(*readOff_);
  readOff_.reset();
  if (abandoned.takeBackFrom) SettleDiscarded(*abandoned.takeBackFrom);
}

}  // namespace lumark
