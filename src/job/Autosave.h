#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "job/FileHandle.h"

namespace lumark {

class MessageWindow;
class Platform;
struct State;

// The autosave file of a job: its writer, the job file it writes into, and the pending marks.
//
// The file is written so that a kill or a failed write at any moment leaves one that loads with
// every entry it counts: the tones go in before the header names the map, and each entry of the
// done list is written before DoneCount is raised over it, as it is recorded, so that a kill loses
// none. Each block of 64 entries reaches the disk with a block of entries that name no dot behind
// it: a power cut may keep a count raised over entries that did not reach the disk, and those then
// read as no dot. A write that fails does not stop the job: the entries it could not write stay in
// memory (so "Продолжить" after a cancel still has them), are written with the next block that goes
// through, and the operator is told once.
class Autosave {
 public:
  // What the job file is written from, where it lies, and whom a failure is told to.
  struct Parts {
    State& state;
    Platform& platform;
    MessageWindow& message;
  };
  explicit Autosave(const Parts& parts) : p_(parts) {}

  // What a save writes into the open job file. Everything writes the map (width, height, scale and,
  // when the file does not hold this map yet, the tones), the done list up to DoneCount and
  // DoneCount itself, after which SavedCount = DoneCount. DoneBlock is the same for a block of the
  // done list filled during the job, which is held in memory instead while the disk failed lately.
  enum class What : uint8_t { Cursor, Everything, DoneBlock };

  // Writes what is asked into the open job file, and the cursor.
  void Save(What what);
  // Marks every dot of the map, and the spare entry, as still to be struck.
  void ResetMemG();

  // Opens MemPath as the job file for reading and writing (created when missing) and sets MemOpen;
  // false (and MemOpen 0) when it cannot be opened.
  bool OpenJobFile();
  // Closes the job file and clears MemOpen.
  void CloseJobFile();
  // Writes the tones of the map into the job file: done once at the start of a new job.
  void WriteTones();
  // Writes the entries recorded in the ring since the last write into the job file and raises its
  // DoneCount over them, while the file is in step with the program's list; the block write does
  // the rest.
  void WriteThrough();
  // Reads from the job file at a byte offset; false unless every byte was there.
  bool ReadJobFile(int64_t offset, std::span<uint8_t> into) const { return file_.ReadAt(offset, into); }
  // The job file's length in bytes, -1 when none is open.
  int64_t JobFileSize() const { return file_.Size(); }

 private:
  bool WriteInt32(int64_t offset, int32_t value);
  // Runs a write or sync of the file beside the window's thread and waits for it, the window
  // answering meanwhile (nothing else of the program runs then).
  bool WhileTheWindowAnswers(const std::function<bool()>& work);
  // The file's data to the disk (fdatasync), with the window answering while the disk takes it.
  bool FlushToDisk();
  // True when the open file already holds the map of the program (its size, scale and tones).
  bool FileHoldsTheMap() const;
  // Puts the map into the file unless it is there: width 0 first (no map), the tones, then the
  // header that names the map.
  bool WriteMap();
  // Takes the done list of the program as the one to write when it is not the list already
  // accounted for (a new job, or a file loaded for resuming).
  void FollowTheProgramsList();
  // Writes the held and the new entries and raises DoneCount over them; SavedCount = DoneCount.
  bool WriteDoneList();
  // Keeps the new entries of the ring in memory instead; SavedCount = DoneCount.
  void HoldNewEntries();
  // Whether the open file holds the program's map, looked at once for each opening of the file.
  bool MapInFile();
  void TellTheOperator();

  Parts p_;
  FileHandle file_;
  std::optional<bool> mapInFile_;  // whether the open file holds the program's map; unknown at first
  int64_t countInFile_ = 0;        // DoneCount as the open file holds it
  // The done list as the file has it: entries 0 .. written_ - 1 are in the file and counted there;
  // held_ are entries written_ .. SavedCount - 1, which a failed write left in memory. written_ is
  // -1 until the program's list is known.
  std::string listFile_;
  int64_t written_ = -1;
  std::vector<int32_t> held_;
  // While writes fail, the held entries are tried again only when they have doubled, so that a full
  // disk does not cost a rewrite of all of them at every block.
  std::size_t retryAt_ = 0;
  // Entries of the ring written through and counted by the file (from SavedCount on); -1 when a
  // write of one failed, and the block write is left to write them.
  int32_t through_ = 0;
  std::string toldFor_;  // the file whose failure the operator has been told of
};

}  // namespace lumark
