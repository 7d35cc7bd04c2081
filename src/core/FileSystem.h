#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace lumark {

// The calls through which the program writes its own files (the autosave files, conf.ini, the
// tool's output). Each answers as the system call it stands for: -1 with errno set on failure. A
// test puts a layer in that fails a chosen call, to see what a full disk or a kill leaves behind.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::filesystem::path& path, int flags, mode_t mode);
  virtual ssize_t PWrite(int fd, std::span<const uint8_t> bytes, off_t offset);
  virtual int DataSync(int fd);  // the data of the file, as fdatasync
  virtual int Sync(int fd);      // data and metadata, as fsync
  virtual int Close(int fd);
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual int Unlink(const std::filesystem::path& path);
};

// Whether a symbolic link at the path is followed: never to a file of the program folder, but the
// operator's own pictures may well be reached through one.
enum class Links : uint8_t { Refused, Followed };

// Opens a regular file, by default one of the program folder, never through a symbolic link. A FIFO,
// a device, a directory or a socket is refused at once, without waiting for a writer; the type is
// checked on the very handle that is handed back, which reads blocking again. -1 with errno set
// (ELOOP for a refused link, EINVAL for a file that is not regular) otherwise.
int OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0,
                    Links links = Links::Refused);

// The whole of a regular file (see OpenRegularFile), up to `limit` bytes; nothing when it cannot be
// opened or read, or is longer. `error` receives errno then (0 for a file that is too long).
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           int* error = nullptr);

// Writes a file whole or not at all: the bytes go to a new file in the same folder, which is
// flushed to the disk and then renamed over `path`. Whatever fails, and whenever the program is
// killed, `path` holds its old bytes or the new ones in full. A link at `path` is replaced, never
// followed. False (errno set) when the new bytes did not take its place.
bool WriteFileWhole(FileSystem& files, const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    mode_t mode);
// The same for a file made of parts, written one after the other.
bool WriteFileWhole(FileSystem& files, const std::filesystem::path& path,
                    std::span<const std::span<const uint8_t>> parts, mode_t mode);

}  // namespace lumark
