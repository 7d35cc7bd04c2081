#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/Platform.h"
#include "link/UniqueFd.h"

namespace lumark {

// The temporary picture file in the program folder: a clipboard picture, or a picture of another
// format converted to a bitmap, waiting to be read.
inline constexpr char kTemporaryPictureName[] = "pic.tmp";
std::string TemporaryPicturePath(const std::filesystem::path& programFolder);

// A file whose name ends in ".bmp" or ".tmp", in any letter case, is read as a bitmap directly; any
// other picture goes through the picture loader and the temporary picture file first.
bool ReadAsBitmap(std::string_view path);

// The autosave file of the next job, named after the date and time of the load:
// <program folder>/MM-DD-YYYY_HH-MM-SS.mem, or MM-DD-YYYY_HH-MM-SS_2.mem (_3, ...) when a file of
// that name is there already.
std::string MemPathFor(const std::filesystem::path& programFolder, const LocalDateTime& when);

// The bytes of a file, read straight into memory of their own that nothing fills before (the
// system hands it out in large pages where it can, so that a long file costs few page faults).
class FileBytes {
 public:
  FileBytes() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit FileBytes(std::size_t capacity);
  FileBytes(FileBytes&& other) noexcept
      : data_(std::move(other.data_)),
        capacity_(std::exchange(other.capacity_, 0)),
        size_(std::exchange(other.size_, 0)) {}
  FileBytes& operator=(FileBytes&& other) noexcept {
    data_ = std::move(other.data_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  std::span<uint8_t> storage() { return {data_.get(), capacity_}; }
  // Only the first `size` bytes were read.
  void Keep(std::size_t size) { size_ = size < capacity_ ? size : capacity_; }
  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  void Free() { *this = FileBytes(); }

 private:
  struct Unmap {
    std::size_t length;
    void operator()(uint8_t* at) const;
  };
  std::unique_ptr<uint8_t, Unmap> data_{nullptr, Unmap{0}};
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A picture file read whole.
struct PictureFileBytes {
  enum class Outcome { Read, TooLong, Unreadable };
  Outcome outcome = Outcome::Unreadable;
  FileBytes file;
  std::span<const uint8_t> bytes() const { return file.bytes(); }
};

// Opens a picture file for reading, without waiting: only a regular file is opened, anything else (a
// FIFO nobody writes to, a device, a directory, a socket) is refused at once, judged on the handle
// that is then read from. The temporary picture is the program's own file and is never reached
// through a link. An empty handle when the file cannot be opened or is refused.
UniqueFd OpenPictureFile(const std::filesystem::path& file);

// Whether an opened file is longer than a picture file may be, told by its length alone.
bool TooLongForAPicture(const UniqueFd& file);

// Reads an opened picture file in one pass from its start, unless it is longer than a picture file
// may be (its length is checked first, so a huge file is never read).
PictureFileBytes ReadPictureFile(const UniqueFd& file);
// The same for a file named by its path.
PictureFileBytes ReadPictureFile(const std::filesystem::path& file);

}  // namespace lumark
