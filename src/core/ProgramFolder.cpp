/*
 * Picks the program folder, creates it, tells whether it may be used and locks it against a second
 * running copy. The refusal text covers the folder itself and its parent, since write access to
 * the parent is enough to swap the folder. The lock lives as long as the FolderLock that holds its
 * descriptor.
 */
#include "core/ProgramFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/FileSystem.h"
#include "core/PrivateDirectory.h"

namespace lumark {

namespace fs = std::filesystem;

fs::path ProgramFolderFor(const char* xdgDataHome, const char* home) {
  // A relative XDG_DATA_HOME is passed over, as the XDG rules ask, and HOME is tried next.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return fs::path(xdgDataHome) / "lumark";
  if (home != nullptr && home[0] != '\0') return fs::path(home) / ".local" / "share" / "lumark";
  return {};
}

bool EnsureProgramFolder(const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  // A folder that already exists keeps its permissions; only one created here is set to 0700.
  if (fs::is_directory(folder, error)) return true;
  fs::create_directories(folder.parent_path(), error);
  // create_directory also gives false when the folder has appeared since the check above, which
  // still counts as success.
  if (!fs::create_directory(folder, error)) return fs::is_directory(folder, error);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  return !error;
}

namespace {

constexpr char kAdvice[] =
    "\nЛумарк не хранит настройки и файлы автосохранения там, где их могут подменить другие.\n"
    "Исправьте права папки (chmod 700) или запустите программу с другой папкой: lumark --data ПАПКА";

// Whoever owns a folder, or may write to it, can rename what lies in it, unless its sticky bit keeps
// each user to his own entries. (A folder its group may write to passes: with a group of one's own,
// as many systems give every user, that is no one else.)
bool OthersMaySwapItsEntries(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
  // Mode 1777, as /tmp has, passes; 0777 is refused.
  return (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}

}  // namespace

std::optional<std::string> ProgramFolderRefusal(const fs::path& folder) {
  const std::string name = folder.string();
  const DirectoryCheck check = CheckPrivateDirectory(folder, true);
  switch (check.problem) {
    case DirectoryProblem::None:
      break;
    case DirectoryProblem::Unreachable:
      return "Папка программы " + name +
             " недоступна: " + std::error_code(check.error, std::generic_category()).message();
    case DirectoryProblem::NotADirectory:
    case DirectoryProblem::Link:
      return name + " не является папкой.";
    case DirectoryProblem::ForeignOwner:
      return "Папка программы " + name + " принадлежит другому пользователю." + kAdvice;
    case DirectoryProblem::WritableByOthers:
      return "В папку программы " + name + " могут писать другие пользователи." + kAdvice;
  }
  // Made absolute first, because a plain relative name such as "data" has an empty parent path.
  const fs::path parent = fs::absolute(folder).parent_path();
  if (OthersMaySwapItsEntries(parent))
    return "Папка программы " + name + " лежит в папке " + parent.string() +
           ", которую могут изменить другие пользователи." + kAdvice;
  return std::nullopt;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so the descriptor is closed once, by its new owner.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock FolderLock::Take(const fs::path& folder, Outcome* outcome) {
  const int fd = OpenRegularFile(folder / kLockFileName, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    *outcome = Outcome::Failed;
    return FolderLock();
  }
  int locked = -1;
  do {
    // LOCK_NB makes a held lock fail at once instead of waiting; a call interrupted by a signal is
    // repeated. The lock goes with the open file, so the file's mere existence locks nothing.
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // errno is read before close, which could overwrite it.
  if (locked != 0) {
    *outcome = errno == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Failed;
    ::close(fd);
    return FolderLock();
  }
  *outcome = Outcome::Taken;
  return FolderLock(fd);
}

std::string FolderHeldElsewhereText(const fs::path& folder) {
  return "Лумарк уже работает с папкой " + folder.string() +
         ".\nДля второго станка запустите программу со своей папкой: lumark --data ПАПКА";
}

}  // namespace lumark
