// Reading a picture file whole, as the load does before it decodes it: the bitmap that
// LUMARK_BENCH_PICTURE names (bench/dotmap_vs_imagemagick.sh prepares one of the longest length a
// picture file may have and compares the time with dd's on it), or else a file of that length made
// here. Goal: no more than twice the time of dd reading the same file from the page cache.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/Bmp.h"
#include "picture/PictureFile.h"

namespace {

// A file of the longest length a picture file may have, in a name of its own, removed when the
// benchmark ends.
class LongestPictureFile {
 public:
  LongestPictureFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumark-bench-picture-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    const std::vector<char> block(1 << 20, 'x');
    for (uint64_t left = lumark::kMaxPictureFileBytes; left > 0;
         left -= std::min<uint64_t>(left, block.size()))
      out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(left, block.size())));
  }
  ~LongestPictureFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  LongestPictureFile(const LongestPictureFile&) = delete;
  LongestPictureFile& operator=(const LongestPictureFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path PictureFile() {
  const char* path = std::getenv("LUMARK_BENCH_PICTURE");
  if (path != nullptr && *path != '\0') return path;
  static const LongestPictureFile made;
  return made.path();
}

void BM_ReadPictureFile(benchmark::State& state) {
  const std::filesystem::path file = PictureFile();
  std::size_t bytes = 0;
  for (auto _ : state) {
    lumark::PictureFileBytes read = lumark::ReadPictureFile(file);
    bytes = read.bytes().size();
    benchmark::DoNotOptimize(read.bytes().data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadPictureFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
