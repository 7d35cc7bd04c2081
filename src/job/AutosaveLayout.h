#pragma once

#include <array>
#include <cstdint>
#include <span>

// The fixed layout of an autosave (.mem) file. Every number is a signed 32-bit little-endian
// integer at a fixed offset from the start of the file; the tones and the done list sit at offsets
// that follow from the map's size. The writer and the reader of these files share this one account.
namespace lumark::autosave_layout {

inline constexpr int64_t kDoneCountAt = 0;
inline constexpr int64_t kWidthAt = 4;
inline constexpr int64_t kHeightAt = 8;
inline constexpr int64_t kCursorXAt = 12;
inline constexpr int64_t kCursorYAt = 16;
inline constexpr int64_t kQualyAt = 20;
// Bytes 24..30 are never written.
inline constexpr int64_t kTonesAt = 31;
// The done list starts this far plus W * H into the file, behind the tones and a gap.
inline constexpr int64_t kDoneListBase = 510;
// The done list is written in blocks of this many entries.
inline constexpr int kBlockEntries = 64;
inline constexpr int64_t kEntryBytes = 4;

inline constexpr int64_t DotCount(int32_t W, int32_t H) {
  return static_cast<int64_t>(W) * H;
}

// The tones: one byte per dot in index order, then the map's spare last entry.
inline constexpr int64_t TonesBytes(int32_t W, int32_t H) {
  return DotCount(W, H) + 1;
}

// Offset of done-list entry k.
inline constexpr int64_t DoneEntryAt(int32_t W, int32_t H, int64_t k) {
  return kDoneListBase + DotCount(W, H) + kEntryBytes * k;
}

inline std::array<uint8_t, 4> Int32Bytes(int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

inline int32_t Int32Of(std::span<const uint8_t, 4> bytes) {
  const uint32_t u =
      bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
  return static_cast<int32_t>(u);
}

}  // namespace lumark::autosave_layout
