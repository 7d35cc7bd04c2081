#include "machine/ContourGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Rounding.h"

namespace lumark {

namespace {

// The sweep: 6.28 radians in steps of 0.01, the angle added up in 32-bit floats.
constexpr float kSweep = 6.28f;
constexpr float kAngleStep = 0.01f;
// Rays advance 4 dots a sample, the line-of-sight test samples every 4 dots, the walk moves 8 at a time.
constexpr float kRayStep = 4.0f;
constexpr float kSightStep = 4.0f;
constexpr float kWalkStep = 8.0f;

// The distance between two dots as a 32-bit float; the squares are taken in double so that no pair of
// 32-bit coordinates overflows.
float Distance(WalkPoint a, WalkPoint b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

int32_t Round(float value) {
  return RoundToInt32(static_cast<double>(value));
}

// The point a share `along` of the way from `a` to `b`, where the whole way is `length`: every step
// in 32-bit floats, then rounded.
WalkPoint Between(WalkPoint a, WalkPoint b, float along, float length) {
  const float rest = length - along;
  const float x = (static_cast<float>(a.x) * rest + static_cast<float>(b.x) * along) / length;
  const float y = (static_cast<float>(a.y) * rest + static_cast<float>(b.y) * along) / length;
  return {Round(x), Round(y)};
}

// The way covered after n steps: 0, step, 2 step, ... Counting the steps, rather than adding them up,
// keeps a very long way from ever stalling on a float that no longer grows.
float Steps(int64_t n, float step) {
  return static_cast<float>(n) * step;
}

bool IsRemoved(WalkPoint point) {
  return point.x < 0 || point.y < 0;
}

int32_t RoundedCells(int32_t dots) {
  return RoundToInt32(static_cast<double>(std::max(dots, 0)) / OccupancyGrid::kCellDots);
}

}  // namespace

OccupancyGrid::OccupancyGrid(int32_t W, int32_t H)
    : width_(std::max(W, 0)),
      height_(std::max(H, 0)),
      h_(RoundedCells(W)),
      v_(RoundedCells(H)),
      cells_(static_cast<std::size_t>((static_cast<int64_t>(h_) + 1) * (static_cast<int64_t>(v_) + 1) + 1),
             0) {}

int64_t OccupancyGrid::CellOf(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return -1;
  const double column = std::floor(x / kCellDots);
  const double row = std::floor(y / kCellDots);
  const double cell = column + row * h_;
  if (cell < 0 || cell >= static_cast<double>(cells_.size())) return -1;
  return static_cast<int64_t>(cell);
}

void OccupancyGrid::Mark(int32_t x, int32_t y) {
  const int64_t cell = CellOf(x, y);
  if (cell >= 0) cells_[static_cast<std::size_t>(cell)] = 1;
}

bool OccupancyGrid::Inked(int64_t cell) const {
  if (cell < 0 || cell >= static_cast<int64_t>(cells_.size())) {
    ++strayReads_;
    return false;
  }
  return cells_[static_cast<std::size_t>(cell)] != 0;
}

InkScan ScanInk(std::span<const uint8_t> tones, int32_t W, int32_t H) {
  InkScan scan{OccupancyGrid(W, H), InkBox{W - 1, 0, H - 1, 0, 0}};
  InkBox& box = scan.box;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const auto index = static_cast<std::size_t>(x + static_cast<int64_t>(y) * W);
      if (index >= tones.size() || tones[index] == 0) continue;
      scan.grid.Mark(x, y);
      box.minX = std::min(box.minX, x);
      box.maxX = std::max(box.maxX, x);
      box.minY = std::min(box.minY, y);
      box.maxY = std::max(box.maxY, y);
      ++box.inkedDots;
    }
  }
  return scan;
}

WalkPoint InkCentre(const InkBox& box) {
  return {RoundToInt32((static_cast<double>(box.minX) + box.maxX) / 2),
          RoundToInt32((static_cast<double>(box.minY) + box.maxY) / 2)};
}

std::optional<float> StartAngle(int64_t dx, int64_t dy) {
  const auto fx = static_cast<double>(dx);
  const auto fy = static_cast<double>(dy);
  const auto r = static_cast<float>(std::sqrt(fx * fx + fy * fy));
  if (r == 0) return std::nullopt;
  const float C = static_cast<float>(std::abs(fx)) / r;
  const float D = static_cast<float>(std::abs(fy)) / r;
  // The two axis directions of the start point's quadrant, blended by how close it lies to each.
  // Below and left of the centre "down" is taken as 6.2831 rather than 0, so the blend runs on
  // from "left" instead of jumping back.
  const float g = dy > 0 ? 0.0f : 3.1415f;
  const float B = dx > 0 ? 1.57f : 4.712f;
  const float E = (B == 4.712f && g == 0.0f) ? 6.2831f : g;
  return (E * D + E * (1 - C) + B * C + B * (1 - D)) / 2;
}

float StartRadius(WalkPoint centre) {
  return Distance(centre, {0, 0}) + 17.0f;
}

RayCast CastRays(const OccupancyGrid& grid, WalkPoint centre, float theta0,
                 const std::function<bool()>& cancelled) {
  RayCast cast;
  const int32_t W = grid.Width();
  const int32_t H = grid.Height();
  if (W <= 0 || H <= 0) return cast;  // every clamped sample would lie outside the grid
  const float lastX = static_cast<float>(W - 1);
  const float lastY = static_cast<float>(H - 1);
  const float radius0 = StartRadius(centre);
  const float endAngle = theta0 + kSweep;

  int k = 0;
  for (float theta = theta0; theta <= endAngle && k < kOutlineSize; theta += kAngleStep, ++k) {
    if (cancelled()) break;
    const double sine = std::sin(static_cast<double>(theta));
    const double cosine = std::cos(static_cast<double>(theta));
    std::optional<WalkPoint> previous;
    bool hit = false;
    for (float rho = radius0; rho >= 0; rho -= kRayStep) {
      float L = static_cast<float>(centre.x + sine * rho);
      float M = static_cast<float>(centre.y + cosine * rho);
      if (L < 0) L = 0;
      if (M < 0) M = 0;
      if (L > lastX) L = lastX;
      if (M > lastY) M = lastY;
      // The cell is looked up for the rounded sample, the point that is kept: a sample rounded up
      // across a cell border then counts as in the cell it lands in, and no kept point sits in ink.
      const WalkPoint sample{Round(L), Round(M)};
      if (grid.InkedAt(sample.x, sample.y)) {
        cast.points[static_cast<std::size_t>(k)] = previous.value_or(sample);
        hit = true;
        break;
      }
      previous = sample;
    }
    ++cast.rays;
    if (!hit) ++cast.missed;
  }
  return cast;
}

bool SegmentBlocked(const OccupancyGrid& grid, WalkPoint from, WalkPoint to) {
  const float length = Distance(from, to);
  for (int64_t n = 0; Steps(n, kSightStep) <= length; ++n) {
    const WalkPoint sample = Between(to, from, Steps(n, kSightStep), length);
    if (grid.InkedAt(sample.x, sample.y)) return true;
  }
  return false;
}

void ThinOutline(OutlinePoints& points, const OccupancyGrid& grid) {
  constexpr int kLast = kOutlineSize - 1;
  int anchor = 0;
  // Right after a blocked segment has set the anchor, points equal to it are kept until a segment
  // has been tested from there.
  bool removeUntested = true;
  while (anchor < kLast - 1) {
    WalkPoint beforeThisPass{};  // point j - 1 as it stood before this pass touched it
    int j = anchor + 1;
    for (; j <= kLast; ++j) {
      WalkPoint& point = points[static_cast<std::size_t>(j)];
      const WalkPoint original = point;
      const WalkPoint& from = points[static_cast<std::size_t>(anchor)];
      if (!IsRemoved(point) && point != from) {
        removeUntested = true;
        if (SegmentBlocked(grid, from, point)) {
          // The last point seen from the anchor comes back, and the blocking point anchors the rest.
          if (j > anchor + 1) points[static_cast<std::size_t>(j - 1)] = beforeThisPass;
          anchor = j;
          removeUntested = false;
          break;
        }
        point = kRemovedPoint;
      } else if (removeUntested) {
        point = kRemovedPoint;
      }
      beforeThisPass = original;
      if (j == kLast) {
        for (int n = anchor + 1; n <= kLast; ++n)
          points[static_cast<std::size_t>(n)] = kRemovedPoint;
        return;
      }
    }
  }
}

ContourPlan PlanContour(std::span<const uint8_t> tones, int32_t W, int32_t H, WalkPoint start,
                        const std::function<bool()>& cancelled) {
  ContourPlan plan;
  if (W <= 0 || H <= 0) return plan;
  const InkScan scan = ScanInk(tones, W, H);
  plan.box = scan.box;
  plan.centre = InkCentre(scan.box);
  plan.theta0 = StartAngle(static_cast<int64_t>(start.x) - plan.centre.x,
                           static_cast<int64_t>(start.y) - plan.centre.y);
  if (plan.theta0) {
    const RayCast cast = CastRays(scan.grid, plan.centre, *plan.theta0, cancelled);
    plan.rays = cast.rays;
    plan.missed = cast.missed;
    plan.points = cast.points;
  }
  ThinOutline(plan.points, scan.grid);
  plan.strayReads = scan.grid.StrayReads();
  return plan;
}

int32_t WalkedPointCount(const OutlinePoints& points) {
  return static_cast<int32_t>(
      std::count_if(points.begin(), points.end(), [](WalkPoint p) { return p.x > 0 || p.y > 0; }));
}

void WalkContour(const OutlinePoints& points, WalkPoint start, const WalkHooks& hooks) {
  WalkPoint previous = start;
  for (const WalkPoint& point : points) {
    // Removed points and the (0, 0) of rays that found nothing are not walked.
    if (!(point.x > 0 || point.y > 0)) continue;
    const float length = Distance(previous, point);
    if (length > kWalkStep) {
      // The last step stops short of the point; the next segment starts on it.
      for (int64_t n = 0; Steps(n, kWalkStep) <= length; ++n) {
        hooks.moveTo(Between(previous, point, Steps(n, kWalkStep), length));
        if (hooks.cancelled()) break;
      }
    } else {
      hooks.moveTo(point);
    }
    previous = point;
    if (hooks.cancelled()) break;
  }
  hooks.moveTo(start);
}

}  // namespace lumark
