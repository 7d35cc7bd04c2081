#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace lumark {

// An open file read and written at byte positions; closed when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens the file for reading and writing, creating it (readable by its owner only) when it does
  // not exist; an empty handle when it cannot.
  static FileHandle OpenForUpdate(const std::filesystem::path& path);

  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Writing beyond the end extends the file; the gap reads as zeros. False unless every byte went.
  bool WriteAt(int64_t offset, std::span<const uint8_t> bytes);
  // False unless every byte was read.
  bool ReadAt(int64_t offset, std::span<uint8_t> bytes) const;
  // -1 when unknown.
  int64_t Size() const;

 private:
  explicit FileHandle(int fd) : fd_(fd) {}
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  int fd_ = -1;
};

}  // namespace lumark
