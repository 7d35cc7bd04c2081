#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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
  // How long (counted stall ms) a write-out of the program's commands may go without progress
  // before the link counts as lost.
  static constexpr int32_t kTimeWait = 10000;

  OutputBuffer(State& state, Platform& platform, UsbDriver& usb, MessageDecoder& decoder, LinkEvents& events)
      : state_(state), platform_(platform), usb_(usb), decoder_(decoder), events_(events) {}

  // Queues one byte; the queue is written out first when it holds more than a block. TimeWait: how
  // long (counted stall ms) a write-out may go without progress.
  void SendByte(uint8_t Data, int32_t TimeWait);
  // Queues the bytes one by one, as SendByte does.
  void SendBytes(std::initializer_list<uint8_t> bytes, int32_t TimeWait);
  // Writes out everything queued.
  void Flush(int32_t TimeWait);
  // Writes out only when more than a command's worth of bytes (7) is queued.
  void FlushIfFull(int32_t TimeWait);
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
  int32_t OutStart() const { return start_; }
  int32_t OutCount() const { return count_; }

 private:
  // Writes out when the queue holds more than `threshold` bytes; false when the write-out failed or
  // a new stream began inside it, so that what was about to be queued belongs to the old stream.
  bool WriteOutAbove(int32_t threshold, int32_t TimeWait);
  // Writes the queue to the device until it is empty or the link fails; false when it failed.
  // While the decoder reads input off, it waits, as for a device slow to take data.
  bool WriteOut(int32_t TimeWait);
  // One pass of the write-out: the queue offered to the device until it has taken it all or the
  // write time-out has passed, as one write would, but in short writes with the window kept alive
  // between them: at its own pace a machine takes a few bytes a strike, and a long move keeps its
  // buffer full for seconds. The bytes the device took have left the queue; their number.
  uint32_t WritePass();
  // One write of the queue to the device, given up after timeoutMs; the number of bytes it took.
  uint32_t WriteQueued(int32_t timeoutMs);
  void Append(uint8_t byte);

  State& state_;
  Platform& platform_;
  UsbDriver& usb_;
  // Takes in the machine's messages while a write-out waits.
  MessageDecoder& decoder_;
  LinkEvents& events_;
  std::array<uint8_t, 256> buffer_{};
  int32_t start_ = 0;
  int32_t count_ = 0;
  int32_t stallTick_ = 0;
  std::array<int32_t, 2> timeouts_{};  // read, write; ms

  // The bytes leave the queue in order, written or discarded: how many have left, and the runs of
  // numbers that were discarded (first, last], the most recent few.
  int64_t queued_ = 0;
  int64_t left_ = 0;
  int64_t stream_ = 0;
  static constexpr std::size_t kDiscardsKept = 16;
  std::vector<std::pair<int64_t, int64_t>> discarded_;
};

}  // namespace lumark
