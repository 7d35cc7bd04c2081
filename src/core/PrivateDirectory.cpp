/*
 * Judges a directory by one stat call; the first failed test decides, so a foreign directory that
 * others may write to is reported as ForeignOwner.
 */
#include "core/PrivateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumark {

DirectoryCheck CheckPrivateDirectory(const std::filesystem::path& dir, bool followLink) {
  struct stat st {};
  if ((followLink ? ::stat(dir.c_str(), &st) : ::lstat(dir.c_str(), &st)) != 0)
    return {DirectoryProblem::Unreachable, errno};
  // Only lstat can report a link, so followLink never gives this result.
  if (S_ISLNK(st.st_mode)) return {DirectoryProblem::Link, 0};
  if (!S_ISDIR(st.st_mode)) return {DirectoryProblem::NotADirectory, 0};
  if (st.st_uid != ::geteuid()) return {DirectoryProblem::ForeignOwner, 0};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return {DirectoryProblem::WritableByOthers, 0};
  return {};
}

}  // namespace lumark
