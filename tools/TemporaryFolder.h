#pragma once

#include <filesystem>

namespace lumark::tool {

// A folder of this process's own under the system's temporary folder, readable by its owner only,
// removed with everything in it when the object goes. Empty when it cannot be made.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace lumark::tool
