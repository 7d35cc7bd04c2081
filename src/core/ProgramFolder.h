#pragma once

#include <filesystem>
#include <optional>

namespace lumark {

// The per-user data folder of the program: $XDG_DATA_HOME/lumark, or ~/.local/share/lumark when
// XDG_DATA_HOME is unset or not an absolute path. Empty when neither variable gives a folder.
std::filesystem::path ProgramFolderFor(const char* xdgDataHome, const char* home);

// Creates the folder (mode 0700, only the operator may read the autosave files) if it does not
// exist yet. False when it cannot be created.
bool EnsureProgramFolder(const std::filesystem::path& folder);

}  // namespace lumark
