#pragma once

#include <filesystem>

namespace lumark {

// What makes a directory unfit to hold this user's private files: files others could put there,
// swap or read.
enum class DirectoryProblem {
  None,
  Unreachable,  // it cannot be looked at (errno in `error`)
  NotADirectory,
  Link,              // a symbolic link, where none is allowed
  ForeignOwner,      // another user owns it
  WritableByOthers,  // group or others may write to it
};

struct DirectoryCheck {
  DirectoryProblem problem = DirectoryProblem::None;
  int error = 0;
};

// A directory that only this user can change: owned by the effective user and not writable by group
// or others. With `followLink` a link to such a directory passes; without, a link is refused.
DirectoryCheck CheckPrivateDirectory(const std::filesystem::path& dir, bool followLink);

}  // namespace lumark
