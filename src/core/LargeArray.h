#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>

namespace lumark {

// Pages for a large array, asked for in huge pages where the system has them: touching tens of
// megabytes page by page for the first time costs more than the work done on them.
class LargePages {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit LargePages(std::size_t bytes);
  ~LargePages();
  LargePages(LargePages&& other) noexcept
      : mapping_(std::exchange(other.mapping_, nullptr)),
        mapped_(std::exchange(other.mapped_, 0)),
        data_(std::exchange(other.data_, nullptr)) {}
  LargePages& operator=(LargePages&&) = delete;
  LargePages(const LargePages&) = delete;
  LargePages& operator=(const LargePages&) = delete;

  void* data() const { return data_; }

 private:
  void* mapping_;
  std::size_t mapped_ = 0;
  void* data_ = nullptr;  // the first huge-page boundary of the mapping
};

// A large scratch array of plain values that are written before they are read: its entries start
// undefined.
template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit LargeArray(std::size_t size) : pages_(size * sizeof(T)), size_(size) {}

  T* data() { return static_cast<T*>(pages_.data()); }
  const T* data() const { return static_cast<const T*>(pages_.data()); }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

 private:
  LargePages pages_;
  std::size_t size_;
};

}  // namespace lumark
