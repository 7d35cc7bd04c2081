/*
 * Tells from the live marks which dots are still to strike, and turns a job order into its name or
 * a new search.
 */
#include "job/DotOrder.h"

#include <algorithm>

#include "job/PlotterOrder.h"
#include "job/PrinterOrder.h"

namespace lumark {

bool DotMap::IsPending(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  // Widened to 64 bits before multiplying; at width 100, dot (5, 2) is entry 205.
  return (pending_[static_cast<std::size_t>(x + static_cast<int64_t>(y) * width_)] & 1) != 0;
}

bool DotMap::AnyPending() const {
  // The spare entry behind the last dot is no dot.
  const auto dots = static_cast<std::size_t>(std::max<int64_t>(static_cast<int64_t>(width_) * height_, 0));
  // The smaller count keeps the scan inside the marks if they are fewer than the dots.
  const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(std::min(dots, pending_.size()));
  return std::any_of(pending_.begin(), end, [](uint8_t mark) { return (mark & 1) != 0; });
}

std::string_view OrderName(JobOrder order) {
  switch (order) {
    case JobOrder::Printer:
      return "printer";
    case JobOrder::Plotter:
      return "plotter";
  }
  return {};
}

std::unique_ptr<DotOrder> MakeDotOrder(JobOrder order) {
  switch (order) {
    case JobOrder::Printer:
      return std::make_unique<PrinterOrder>();
    case JobOrder::Plotter:
      return std::make_unique<PlotterOrder>();
  }
  // Reached only by a value that names no order.
  return nullptr;
}

}  // namespace lumark
