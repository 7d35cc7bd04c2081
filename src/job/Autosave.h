#pragma once

#include <cstdint>
#include <span>

#include "job/FileHandle.h"

namespace lumark {

class Program;

// The autosave file of a job: its writer, the job file it writes into, and the pending marks.
// Write errors are dropped silently: a full disk must not stop a running job.
class Autosave {
 public:
  explicit Autosave(Program& program) : p_(program) {}

  // Writes into the open job file: the cursor; with All >= 1 also width, height and scale; with
  // All >= 2 also DoneCount and one block of the done list, after which SavedCount = DoneCount.
  void Save_Mem(uint8_t All);
  // Marks every dot of the map, and the spare entry, as still to be struck.
  void ResetMemG();

  // Opens MemPath as the job file for reading and writing (created when missing) and sets MemOpen;
  // false (and MemOpen 0) when it cannot be opened.
  bool OpenJobFile();
  // Closes the job file and clears MemOpen.
  void CloseJobFile();
  // Writes the tones of the map into the job file: done once at the start of a new job.
  void WriteTones();
  // Overwrites entry k of the done list in the job file (an entry already saved); dropped silently
  // when it cannot be written.
  void WriteDoneEntry(int32_t k, int32_t value);
  // Reads from the job file at a byte offset; false unless every byte was there.
  bool ReadJobFile(int64_t offset, std::span<uint8_t> into) const { return file_.ReadAt(offset, into); }
  // The job file's length in bytes, -1 when none is open.
  int64_t JobFileSize() const { return file_.Size(); }

 private:
  bool WriteInt32(int64_t offset, int32_t value);

  Program& p_;
  FileHandle file_;
};

}  // namespace lumark
