#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reading an autosave (.mem) file back for a resumed job. The reader never reads past the end of
// the file and never makes an array larger than the file's own bytes can fill or than the map of the
// largest picture the program loads, whatever the header claims, so a truncated, garbled or
// hand-made file is refused instead of crashing the program or making it allocate without end.
namespace lumark {

// Where the reader takes a file's bytes from: the open job file, or bytes in memory.
class AutosaveSource {
 public:
  virtual ~AutosaveSource() = default;
  // The file's length in bytes; -1 when it cannot be read at all.
  virtual int64_t Size() const = 0;
  // False unless every byte asked for was there.
  virtual bool ReadAt(int64_t offset, std::span<uint8_t> into) const = 0;
};

// An autosave file held in memory.
class AutosaveBytes : public AutosaveSource {
 public:
  explicit AutosaveBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool ReadAt(int64_t offset, std::span<uint8_t> into) const override;

 private:
  std::span<const uint8_t> bytes_;
};

enum class AutosaveVerdict {
  Usable,    // the map, its marks and the done list are read
  Unusable,  // width, height or scale 0: no job in it (a file that only ever held a cursor)
  Refused,   // damaged: its header is out of range or its tones are cut short
};

struct AutosaveContents {
  AutosaveVerdict verdict = AutosaveVerdict::Refused;
  std::string refusal;  // why a file was refused, as the operator is told

  // The header. DoneCount is 0 when the file's is not positive, and no more than the entries the
  // file holds.
  int32_t DoneCount = 0;
  int32_t W = 0;
  int32_t H = 0;
  int32_t Xcur = 0;
  int32_t Ycur = 0;
  int32_t Qualy = 0;

  // Only for a usable file, W * H + 1 entries each: the tones as saved, and the marks: 3 (still to
  // be struck) except 0 for every dot named in the done list.
  std::vector<uint8_t> tones;
  std::vector<uint8_t> pending;
  // The done list's last block of 64 entries, as the ring holds it after loading; entries the file
  // does not reach are 0.
  std::array<int32_t, 64> lastBlock{};
};

// The largest cursor coordinate a file may hold, in dots: far beyond any machine's travel (65535
// machine units), and small enough that every conversion of it stays in range.
inline constexpr int32_t kLargestSavedCursor = 1 << 20;

AutosaveContents ReadAutosave(const AutosaveSource& file);

}  // namespace lumark
