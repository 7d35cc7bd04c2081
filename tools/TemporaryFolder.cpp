/*
 * Makes a uniquely named folder for temporary files and removes it with its contents at the end of
 * the object's life.
 */
#include "tools/TemporaryFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace lumark::tool {

TemporaryFolder::TemporaryFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string name = (base / "lumark-tool-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place; path_ stays empty on failure, so the
  // destructor then removes nothing.
  if (::mkdtemp(name.data()) != nullptr) path_ = name;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace lumark::tool
