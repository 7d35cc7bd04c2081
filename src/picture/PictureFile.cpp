#include "picture/PictureFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "core/FileSystem.h"
#include "picture/Bmp.h"

namespace lumark {

namespace {

bool Taken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string TemporaryPicturePath(const std::filesystem::path& programFolder) {
  return (programFolder / kTemporaryPictureName).string();
}

bool ReadAsBitmap(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ending(path.substr(path.size() - 4));
  for (char& c : ending) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ending == ".BMP" || ending == ".TMP";
}

std::string MemPathFor(const std::filesystem::path& programFolder, const LocalDateTime& when) {
  // The time's colons become hyphens; the folder is kept as it is, since a colon is a valid character
  // of a folder name here.
  char name[64];
  std::snprintf(name, sizeof name, "%02d-%02d-%04d_%02d-%02d-%02d.mem", when.month, when.day, when.year,
                when.hour, when.minute, when.second);
  std::string folder = programFolder.string();
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  // A file of that name is another job's, of a load within the same second: the new job's name
  // gets a number behind the time instead of taking that file over.
  const std::string stem = folder + "/" + std::string(name, std::strlen(name) - 4);
  std::string path = stem + ".mem";
  for (int n = 2; Taken(path); ++n)
    path = stem + "_" + std::to_string(n) + ".mem";
  return path;
}

namespace {

constexpr std::size_t kLargePage = 2 * 1024 * 1024;

}  // namespace

FileBytes::FileBytes(std::size_t capacity) : capacity_(capacity) {
  if (capacity == 0) return;
  // A long file gets whole large pages on a large-page boundary (the region is taken one page longer
  // and trimmed); a short one the small pages it needs.
  const bool large = capacity >= kLargePage;
  const std::size_t page = large ? kLargePage : static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t length = (capacity + page - 1) / page * page;
  const std::size_t taken = large ? length + kLargePage : length;
  void* mapped = ::mmap(nullptr, taken, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<uint8_t*>(mapped);
  auto* aligned = start;
  if (large) {
    aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kLargePage - 1) / kLargePage *
                                         kLargePage);
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = static_cast<std::size_t>(start + taken - (aligned + length));
    if (tail > 0) ::munmap(aligned + length, tail);
    ::madvise(aligned, length, MADV_HUGEPAGE);  // a hint: without large pages the memory works the same
  }
  data_ = std::unique_ptr<uint8_t, Unmap>(aligned, Unmap{length});
}

void FileBytes::Unmap::operator()(uint8_t* at) const {
  ::munmap(at, length);
}

UniqueFd OpenPictureFile(const std::filesystem::path& file) {
  const Links links = file.filename() == kTemporaryPictureName ? Links::Refused : Links::Followed;
  return UniqueFd(OpenRegularFile(file, O_RDONLY, 0, links));
}

PictureFileBytes ReadPictureFile(const std::filesystem::path& file) {
  return ReadPictureFile(OpenPictureFile(file));
}

bool TooLongForAPicture(const UniqueFd& file) {
  struct stat status {};
  return file && ::fstat(file.get(), &status) == 0 &&
         static_cast<uint64_t>(status.st_size) > kMaxPictureFileBytes;
}

PictureFileBytes ReadPictureFile(const UniqueFd& in) {
  PictureFileBytes result;
  if (!in) return result;
  struct stat status {};
  if (::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) return result;
  const auto length = static_cast<uint64_t>(status.st_size);
  if (length > kMaxPictureFileBytes) {
    result.outcome = PictureFileBytes::Outcome::TooLong;
    return result;
  }
  result.file = FileBytes(static_cast<std::size_t>(length));
  const std::span<uint8_t> storage = result.file.storage();
  std::size_t done = 0;
  while (done < storage.size()) {
    // From the start, wherever the picture loader left the file's offset.
    const ssize_t got =
        ::pread(in.get(), storage.data() + done, storage.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;  // the file became shorter meanwhile: it is read as far as it goes
    done += static_cast<std::size_t>(got);
  }
  result.file.Keep(done);
  result.outcome = PictureFileBytes::Outcome::Read;
  return result;
}

}  // namespace lumark
