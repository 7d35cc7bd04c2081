/*
 * Wraps one file descriptor that a single handle owns at a time: moving hands it over, and closing
 * or destroying gives it back to the file layer. Reads and writes carry their own offset, so no
 * call depends on a file position left by another.
 */
#include "job/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumark {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The old descriptor must be closed while files_ still names the layer it was opened through.
    Close();
    files_ = other.files_;
    fd_ = other.Release();
  }
  return *this;
}

FileHandle FileHandle::OpenForUpdate(FileSystem& files, const std::filesystem::path& path) {
  // Opened through the file layer (so that a test can fail it), then checked as OpenRegularFile does.
  const int fd = files.Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return FileHandle();
  struct stat info {};
  // The open descriptor is checked, not the path, so the answer holds for the very file opened.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    files.Close(fd);
    return FileHandle();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FileHandle(files, fd);
}

void FileHandle::Close() {
  // Release sets fd_ to -1 first, so a second Close does nothing.
  if (fd_ >= 0) files_->Close(Release());
}

bool FileHandle::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  if (fd_ < 0 || offset < 0) return false;
  // A write may be short: if 60 of 100 bytes go at offset 50, the remaining 40 follow at 110.
  while (!bytes.empty()) {
    const ssize_t n = files_->PWrite(fd_, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

bool FileHandle::Flush() {
  return fd_ >= 0 && files_->DataSync(fd_) == 0;
}

bool FileHandle::ReadAt(int64_t offset, std::span<uint8_t> bytes) const {
  if (fd_ < 0 || offset < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of the file; the buffer may then be partly filled.
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

int64_t FileHandle::Size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

}  // namespace lumark
