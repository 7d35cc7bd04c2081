#pragma once

#include <cstdint>
#include <initializer_list>

namespace lumark {

class OutputBuffer;
class WindowModel;
struct State;

// When the timing registers go out after the program forgot what it last sent.
enum class Timings : uint8_t { WithNextCommand, Now };

// The bytes of every machine command, and the caches of what the machine was last told. Each
// command is queued in the output buffer; one that ends in FlushIfFull goes out once more than 7
// bytes are queued.
class CommandSet {
 public:
  CommandSet(State& state, WindowModel& window, OutputBuffer& out)
      : state_(state), window_(window), out_(out) {}

  // Moves to an absolute position in machine units: 16/17/18, word(s), check; FlushIfFull.
  void Stan_Mov_X(int32_t Value);
  void Stan_Mov_Y(int32_t Value);
  void Stan_Mov_XY(int32_t ValueX, int32_t ValueY);
  // Tells the machine where its carriage stands, without moving: 20/21, word, check; FlushIfFull.
  void Stan_Set_X(int32_t Value);
  void Stan_Set_Y(int32_t Value);
  // The carriage offsets: 0, 0, 0, 0, 22, offsets byte, check; Flush. Shows them on the restore panel.
  void Stan_Ref_Sm();
  // Sends each timing register whose wanted value differs from the one last sent; FlushIfFull.
  void Stan_Ref_Conf();
  // One needle strike of strikeUs: the timing registers that changed, then 32 + RET; FlushIfFull.
  void Stan_Ydar(int32_t strikeUs, uint8_t RET);
  // Drives off: 97, not flushed.
  void Stan_Power_Off();
  // Forgets the position and timings last sent; the timing registers go out again now, or with the
  // next command that uses them.
  void RefData(Timings when);

  // A pause of the given microseconds: 34, word(65535 - us), no check, no flush.
  void QueuePause(int32_t Microseconds);

  // How many strike commands have been queued since the program started: a strike whose count is
  // reached will go to the machine with the queue, even when a write-out yields right after it.
  int64_t StrikesQueued() const { return strikesQueued_; }
  // The stream number of the latest strike byte queued. A write-out that yields right after it can
  // queue more (the answer to a resynchronisation request) before the strike's move returns.
  int64_t LastStrikeByte() const { return lastStrikeByte_; }

 private:
  void Queue(uint8_t byte);
  // Queues the command byte, the 16-bit words (one or two) and the check byte over the words' bytes.
  void QueueChecked(uint8_t command, std::initializer_list<int32_t> words);
  // A command that moves or places the carriage: it switches the drives on and ends in FlushIfFull.
  void QueueMotion(uint8_t command, std::initializer_list<int32_t> words);
  void FlushCommand();

  State& state_;
  WindowModel& window_;  // the offsets' caption of the restore panel
  OutputBuffer& out_;
  int64_t strikesQueued_ = 0;
  int64_t lastStrikeByte_ = 0;
};

}  // namespace lumark
