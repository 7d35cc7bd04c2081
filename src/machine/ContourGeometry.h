#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "machine/WalkHooks.h"

namespace lumark {

// The coarse picture the contour walk looks at: one cell per 16 x 16 dots, set where the block holds
// at least one inked dot. There are h = W / 16 and v = H / 16 (rounded, halves to even) cells per
// row and column plus one spare row, column and cell. Rows are h cells apart although a row may reach
// column h, so the last column of a row shares its cells with the first column of the next one; every
// dot of the map still lands inside the grid.
class OccupancyGrid {
 public:
  static constexpr int32_t kCellDots = 16;

  OccupancyGrid(int32_t W, int32_t H);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Stride() const { return h_; }
  std::size_t CellCount() const { return cells_.size(); }

  // The cell of a point: floor(x / 16) + floor(y / 16) * h.
  int64_t CellOf(double x, double y) const;
  void Mark(int32_t x, int32_t y);
  // A cell outside the grid holds no ink; such a read is counted, for the walk never makes one.
  bool Inked(int64_t cell) const;
  bool InkedAt(double x, double y) const { return Inked(CellOf(x, y)); }
  int64_t StrayReads() const { return strayReads_; }

 private:
  int32_t width_;
  int32_t height_;
  int32_t h_;
  int32_t v_;
  std::vector<uint8_t> cells_;
  mutable int64_t strayReads_ = 0;
};

// The smallest box around the inked dots. Without ink it stays at its start, W - 1, 0, H - 1, 0.
struct InkBox {
  int32_t minX = 0;
  int32_t maxX = 0;
  int32_t minY = 0;
  int32_t maxY = 0;
  int64_t inkedDots = 0;
};

struct InkScan {
  OccupancyGrid grid;
  InkBox box;
};

// Reads the dot map row by row; a dot is inked when its tone is not 0, struck or not. Dots beyond the
// end of `tones` count as blank.
InkScan ScanInk(std::span<const uint8_t> tones, int32_t W, int32_t H);

// The middle of the box, each coordinate rounded, halves to even.
WalkPoint InkCentre(const InkBox& box);

// The angle of the first ray, pointing from the centre towards the start point (0 down, 1.57 right,
// 3.1415 up, 4.712 left); none when the start point is the centre itself.
std::optional<float> StartAngle(int64_t dx, int64_t dy);

// Far enough out that every ray starts beyond the picture: the centre's distance from the origin plus
// a cell and a dot.
float StartRadius(WalkPoint centre);

// One outline point per ray, (0, 0) where a ray found no ink. The sweep of 6.28 in steps of 0.01,
// added up in 32-bit floats, casts 628 rays, so the last entry keeps its (0, 0).
inline constexpr int kOutlineSize = 629;
using OutlinePoints = std::array<WalkPoint, kOutlineSize>;
inline constexpr WalkPoint kRemovedPoint{-1, -1};

struct RayCast {
  OutlinePoints points{};
  int32_t rays = 0;
  int32_t missed = 0;
};

// Casts rays from outside the picture in towards the centre, every 4 dots, and keeps for each ray the
// last sample before the first inked cell (the first sample itself when that one is inked already).
// The cancel is asked before each ray.
RayCast CastRays(const OccupancyGrid& grid, WalkPoint centre, float theta0,
                 const std::function<bool()>& cancelled);

// True when a straight line from `from` to `to`, sampled every 4 dots from `to` on, meets an inked
// cell.
bool SegmentBlocked(const OccupancyGrid& grid, WalkPoint from, WalkPoint to);

// Removes the outline points that a straight line from an earlier kept point can skip without
// meeting ink; removed points become kRemovedPoint.
void ThinOutline(OutlinePoints& points, const OccupancyGrid& grid);

// Everything the contour walk computes before the carriage moves.
struct ContourPlan {
  InkBox box;
  WalkPoint centre;
  std::optional<float> theta0;  // none: no rays were cast
  int32_t rays = 0;
  int32_t missed = 0;
  OutlinePoints points{};  // after thinning
  int64_t strayReads = 0;  // grid reads outside the grid; the geometry keeps every read inside
};

// Plans the contour walk of a W x H dot map from the start point. An empty map (W or H is 0) has no
// grid to look at: its plan holds no points, and the walk only returns to the start.
ContourPlan PlanContour(std::span<const uint8_t> tones, int32_t W, int32_t H, WalkPoint start,
                        const std::function<bool()>& cancelled);

// The number of outline points the walk visits.
int32_t WalkedPointCount(const OutlinePoints& points);

// Walks the thinned outline from the start point in steps of 8 dots and returns to the start point.
// A cancel is asked after every move; the walk then stops and goes straight back.
void WalkContour(const OutlinePoints& points, WalkPoint start, const WalkHooks& hooks);

}  // namespace lumark
