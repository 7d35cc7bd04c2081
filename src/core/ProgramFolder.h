#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumark {

// The per-user data folder of the program: $XDG_DATA_HOME/lumark, or ~/.local/share/lumark when
// XDG_DATA_HOME is unset or not an absolute path. Empty when neither variable gives a folder.
std::filesystem::path ProgramFolderFor(const char* xdgDataHome, const char* home);

// Creates the folder (mode 0700, only the operator may read the autosave files) if it does not
// exist yet. False when it cannot be created.
bool EnsureProgramFolder(const std::filesystem::path& folder);

// Why the folder cannot hold the program's files, as the operator is told; nothing when it can. It
// must be a folder of the operator's that nobody else may write to, in a folder where nobody else
// may swap it for another: one of the operator's or of the system's, that others may write to only
// with the sticky bit (as /tmp).
std::optional<std::string> ProgramFolderRefusal(const std::filesystem::path& folder);

// The program's claim on its folder, held while it runs: a second program on the same folder
// cannot take it, so that two programs never write the same settings and autosave files. The
// system lets go of it when the program ends, however it ends.
class FolderLock {
 public:
  enum class Outcome { Taken, HeldElsewhere, Failed };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock file of the folder.
  static FolderLock Take(const std::filesystem::path& folder, Outcome* outcome);
  bool Held() const { return fd_ >= 0; }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

inline constexpr char kLockFileName[] = "lumark.lock";

// The texts of a start that cannot go on.
std::string FolderHeldElsewhereText(const std::filesystem::path& folder);

}  // namespace lumark
