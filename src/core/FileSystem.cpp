/*
 * Reads regular files up to a size cap and replaces files by way of a temporary one beside them.
 * WriteFileWhole drives CreateNewFileBeside, WriteAll, a flush, a close and a rename, in that
 * order, through the FileSystem object it is given; reading calls the system directly. Failures
 * travel in errno, so the code saves or sets it around each cleanup call that could overwrite it.
 */
#include "core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace lumark {

namespace fs = std::filesystem;

int FileSystem::Open(const fs::path& path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t FileSystem::PWrite(int fd, std::span<const uint8_t> bytes, off_t offset) {
  return ::pwrite(fd, bytes.data(), bytes.size(), offset);
}

int FileSystem::DataSync(int fd) {
  return ::fdatasync(fd);
}

int FileSystem::Sync(int fd) {
  return ::fsync(fd);
}

int FileSystem::Close(int fd) {
  // Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
  // one that another thread has just opened.
  return ::close(fd);
}

int FileSystem::Rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str());
}

int FileSystem::Unlink(const fs::path& path) {
  return ::unlink(path.c_str());
}

int OpenRegularFile(const fs::path& path, int flags, mode_t mode, Links links) {
  const int noLink = links == Links::Refused ? O_NOFOLLOW : 0;
  int fd = -1;
  do {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    fd = ::open(path.c_str(), flags | noLink | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // Set after the close, which could change errno itself; a failed fstat is reported as EINVAL
    // too.
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> ReadRegularFile(const fs::path& path, std::size_t limit, int* error) {
  int ignored = 0;
  int& why = error != nullptr ? *error : ignored;
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    why = errno;
    return std::nullopt;
  }
  std::string bytes;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
    // Checked after each chunk, so the string can pass the limit by at most one chunk before the
    // file is refused. With a limit of 4096, a file of 4096 bytes is returned and one of 4097 is
    // not.
    if (bytes.size() > limit) {
      why = 0;
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  why = 0;
  return bytes;
}

namespace {

// A name in the same folder that no file has yet, opened for writing.
int CreateNewFileBeside(FileSystem& files, const fs::path& path, mode_t mode, fs::path* made) {
  // For conf.ini in process 42 the first name tried is .conf.ini.new-42-0.
  const std::string stem = "." + path.filename().string() + ".new-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = path.parent_path() / (stem + std::to_string(attempt));
    const int fd = files.Open(*made, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name already taken moves on to the next number; another error would recur, so it goes
    // back with its errno.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Carries `at` forward across short writes and from part to part: after parts of 3 and 5 bytes it
// stands at 8.
bool WriteAll(FileSystem& files, int fd, std::span<const uint8_t> bytes, off_t& at) {
  while (!bytes.empty()) {
    const ssize_t n = files.PWrite(fd, bytes, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A write of nothing sets no errno, and trying again could loop forever.
      errno = ENOSPC;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

}  // namespace

bool WriteFileWhole(FileSystem& files, const fs::path& path, std::span<const uint8_t> bytes, mode_t mode) {
  const std::span<const uint8_t> parts[] = {bytes};
  return WriteFileWhole(files, path, parts, mode);
}

bool WriteFileWhole(FileSystem& files, const fs::path& path, std::span<const std::span<const uint8_t>> parts,
                    mode_t mode) {
  fs::path temporary;
  const int fd = CreateNewFileBeside(files, path, mode, &temporary);
  if (fd < 0) return false;
  off_t at = 0;
  bool written = true;
  for (const auto& part : parts)
    written = written && WriteAll(files, fd, part, at);
  // Flushed before the rename, or a power cut could leave the name pointing at incomplete data.
  written = written && files.Sync(fd) == 0;
  // Kept now because the close and the unlink may overwrite errno; a close that fails after an
  // earlier failure does not replace the first cause.
  int failure = errno;
  if (files.Close(fd) != 0 && written) {
    written = false;
    failure = errno;
  }
  if (written && files.Rename(temporary, path) == 0) {
    // The rename itself reaches the disk with the folder; a failure here leaves the new file in
    // place all the same, so it is not one.
    const int folder = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      files.Sync(folder);
      ::close(folder);
    }
    return true;
  }
  // Still true here only when the rename was what failed.
  if (written) failure = errno;
  files.Unlink(temporary);
  errno = failure;
  return false;
}

}  // namespace lumark
