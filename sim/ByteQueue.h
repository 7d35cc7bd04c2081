#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// Bytes in the order they came: appended at the back, taken from the front. The firmware's two
// chip buffers go through it byte by byte, millions of times a job, so it is a plain array with a
// read position that moves back to the start whenever the queue runs empty or half of it is read.
class ByteQueue {
 public:
  bool empty() const { return head_ == bytes_.size(); }
  std::size_t size() const { return bytes_.size() - head_; }
  uint8_t front() const { return bytes_[head_]; }

  void push_back(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void pop_front() {
    ++head_;
    Compact();
  }
  // Moves up to `into.size()` bytes from the front into `into`; returns how many.
  std::size_t take(std::span<uint8_t> into) {
    const std::size_t n = std::min(into.size(), size());
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(head_), n, into.begin());
    head_ += n;
    Compact();
    return n;
  }
  void clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  void Compact() {
    if (head_ == bytes_.size()) {
      clear();
    } else if (head_ >= 4096 && head_ * 2 >= bytes_.size()) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

  std::vector<uint8_t> bytes_;
  std::size_t head_ = 0;
};

}  // namespace sim
