#include "core/ProgramFolder.h"

#include <system_error>

namespace lumark {

std::filesystem::path ProgramFolderFor(const char* xdgDataHome, const char* home) {
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::filesystem::path(xdgDataHome) / "lumark";
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".local" / "share" / "lumark";
  return {};
}

bool EnsureProgramFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  if (folder.empty()) return false;
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  fs::create_directories(folder.parent_path(), error);
  if (!fs::create_directory(folder, error)) return fs::is_directory(folder, error);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  return !error;
}

}  // namespace lumark
