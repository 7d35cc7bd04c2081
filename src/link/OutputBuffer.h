#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace lumark {

class LinkEvents;
class MessageDecoder;
class Platform;
class UsbDriver;
struct State;

// The output buffer: every byte for the machine is queued here and written out in blocks. While a
// block is being written the window stays alive and the machine's messages keep being taken in.
class OutputBuffer {
 public:
  OutputBuffer(State& state, Platform& platform, UsbDriver& usb, MessageDecoder& decoder, LinkEvents& events)
      : state_(state), platform_(platform), usb_(usb), decoder_(decoder), events_(events) {}

  // Data 0..255 queues the byte; -1 writes out everything queued; -2 writes out only when more than
  // 7 bytes are queued. TimeWait: how long (counted stall ms) a write-out may go without progress.
  void SendByte(int16_t Data, int32_t TimeWait);
  // Queues a 16-bit word, low byte first; values outside 0..65535 go out as their low 16 bits.
  void SendWord(int32_t Data);
  // Queues the bytes of one command (TimeWait 10000). A command begun in a stream that ended while
  // it was queued (the link was re-established inside a write-out) is not finished in the next
  // stream: the rest of it would be read there as commands of its own.
  void SendCommand(std::span<const uint8_t> bytes);
  // Sets the driver's read and write time-outs; a negative argument keeps the stored value.
  void USB_Time(int32_t U_Read, int32_t U_Write);

  // Forgets the queued bytes. Once the device has been let go they belong to a stream that ended:
  // written into the next connection, a one-axis move or a strike would run from the wrong place.
  // The next byte starts a new stream.
  void Discard();
  // The stream the bytes queued now belong to; it changes with every Discard.
  int64_t Stream() const { return stream_; }

  // The bytes of the stream are numbered from 1 as they are queued: the number of the last one.
  int64_t Queued() const { return queued_; }
  // Whether the byte of that number went to the device (it is neither waiting nor discarded).
  bool Written(int64_t number) const;

  // The queue as it stands: where its first byte is and how many bytes wait.
  int32_t OutStart() const { return OutStart_; }
  int32_t OutCount() const { return OutCount_; }

 private:
  // Writes the queue to the device until it is empty or the link fails; false when it failed.
  bool WriteOut(int32_t TimeWait);
  void Append(uint8_t byte);

  State& state_;
  Platform& platform_;
  UsbDriver& usb_;
  // Takes in the machine's messages while a write-out waits.
  MessageDecoder& decoder_;
  LinkEvents& events_;
  std::array<uint8_t, 256> OutBuf_{};
  int32_t OutStart_ = 0;
  int32_t OutCount_ = 0;
  int32_t StallTick_ = 0;
  std::array<int32_t, 2> Timeouts_{};  // read, write; ms

  // The bytes leave the queue in order, written or discarded: how many have left, and the runs of
  // numbers that were discarded (first, last], the most recent few.
  int64_t queued_ = 0;
  int64_t left_ = 0;
  int64_t stream_ = 0;
  static constexpr std::size_t kDiscardsKept = 16;
  std::vector<std::pair<int64_t, int64_t>> discarded_;
};

}  // namespace lumark
