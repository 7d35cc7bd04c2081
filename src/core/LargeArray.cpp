#include "core/LargeArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace lumark {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void* HugePageStart(void* mapping) {
  const auto address = reinterpret_cast<std::uintptr_t>(mapping);
  return reinterpret_cast<void*>((address + kHugePage - 1) / kHugePage * kHugePage);
}

}  // namespace

LargePages::LargePages(std::size_t bytes) {
  // One huge page more than asked for, so that the array can start on a huge-page boundary.
  mapped_ = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
  mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  // Only advice: without huge pages the array works the same, only slower to touch first.
  data_ = HugePageStart(mapping_);
  madvise(data_, mapped_ - kHugePage, MADV_HUGEPAGE);
}

LargePages::~LargePages() {
  if (mapping_ != nullptr) munmap(mapping_, mapped_);
}

}  // namespace lumark
