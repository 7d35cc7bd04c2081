#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "core/FileSystem.h"

namespace lumark::testing {

// The file layer with faults: the calls on the files whose name contains `namePart` (opening,
// writing, flushing, renaming) are counted, a chosen range of them fails as on a full disk, and a
// test may look at each write before it is made.
class FaultyFiles : public FileSystem {
 public:
  struct Write {
    std::filesystem::path path;
    std::span<const uint8_t> bytes;
    off_t offset;
  };

  explicit FaultyFiles(std::string namePart) : namePart_(std::move(namePart)) {}

  int calls = 0;            // the counted calls so far
  int failFrom = 0;         // the first counted call that fails, from 1; 0 for none
  int failUntil = 0;        // the last one that fails; 0 for every one from failFrom on
  bool halfWrites = false;  // each write takes only the first half of its bytes, as a full pipe may
  // Whether a flush waits for the disk. A test of what a kill or a failed call leaves looks at the
  // files as the system holds them, and need not wait for the disk at each flush.
  bool toTheDisk = true;
  std::function<void(const Write&)> beforeWrite;

  int Open(const std::filesystem::path& path, int flags, mode_t mode) override {
    if (Counted(path) && Fails()) return Failure(ENOSPC);
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0 && Counted(path)) open_[fd] = path;
    return fd;
  }
  ssize_t PWrite(int fd, std::span<const uint8_t> bytes, off_t offset) override {
    const auto it = open_.find(fd);
    if (it == open_.end()) return FileSystem::PWrite(fd, bytes, offset);
    if (beforeWrite) beforeWrite({it->second, bytes, offset});
    if (Fails()) return Failure(ENOSPC);
    if (halfWrites && bytes.size() > 1) bytes = bytes.first((bytes.size() + 1) / 2);
    return FileSystem::PWrite(fd, bytes, offset);
  }
  int DataSync(int fd) override {
    if (open_.contains(fd) && Fails()) return Failure(EIO);
    return toTheDisk ? FileSystem::DataSync(fd) : 0;
  }
  int Sync(int fd) override {
    if (open_.contains(fd) && Fails()) return Failure(EIO);
    return toTheDisk ? FileSystem::Sync(fd) : 0;
  }
  int Close(int fd) override {
    open_.erase(fd);
    return FileSystem::Close(fd);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (Counted(to) && Fails()) return Failure(EIO);
    return FileSystem::Rename(from, to);
  }

 private:
  bool Counted(const std::filesystem::path& path) const {
    return path.filename().string().find(namePart_) != std::string::npos;
  }
  // Counts the call; true when it is one to fail.
  bool Fails() {
    ++calls;
    return failFrom > 0 && calls >= failFrom && (failUntil == 0 || calls <= failUntil);
  }
  static int Failure(int error) {
    errno = error;
    return -1;
  }

  std::string namePart_;
  std::map<int, std::filesystem::path> open_;
};

}  // namespace lumark::testing
