#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/FileSystem.h"

namespace lumark {

// An open file read and written at byte positions; closed when the handle goes. Its writes go
// through the program's file layer.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : files_(other.files_), fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens a regular file for reading and writing, creating it (readable by its owner only) when it
  // does not exist; never through a symbolic link, never a FIFO or a device. An empty handle when it
  // cannot.
  static FileHandle OpenForUpdate(FileSystem& files, const std::filesystem::path& path);

  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Writing beyond the end extends the file; the gap reads as zeros. False unless every byte went.
  bool WriteAt(int64_t offset, std::span<const uint8_t> bytes);
  // Puts what was written on the disk. False when it could not.
  bool Flush();
  // False unless every byte was read.
  bool ReadAt(int64_t offset, std::span<uint8_t> bytes) const;
  // -1 when unknown.
  int64_t Size() const;

 private:
  FileHandle(FileSystem& files, int fd) : files_(&files), fd_(fd) {}
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  FileSystem* files_ = nullptr;
  int fd_ = -1;
};

}  // namespace lumark
