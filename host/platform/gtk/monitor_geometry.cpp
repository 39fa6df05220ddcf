/*
 * Picks monitors by comparing rectangles, and converts logical pixels to physical ones. A window
 * goes to the monitor it overlaps most; without overlap, its centre is handed to the nearest-point
 * search. Right and bottom edges are exclusive throughout, and sums and differences are taken in
 * 64 bits so that extreme coordinates do not overflow.
 */
#include "host/platform/gtk/monitor_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel::platform::gtk {

namespace {

// Squared distance from `point` to the rectangle (0 inside it).
double distance_squared(const Rect& rect, Point point) {
  // Distance along one axis to the last pixel inside. For a range from 0 to 1920, the value 1919
  // gives 0, 1920 gives 1 and -5 gives 5.
  auto axis = [](int64_t value, int64_t low, int64_t high_exclusive) -> double {
    if (value < low) return static_cast<double>(low - value);
    if (value >= high_exclusive) return static_cast<double>(value - (high_exclusive - 1));
    return 0.0;
  };
  double dx = axis(point.x, rect.left, rect.right);
  double dy = axis(point.y, rect.top, rect.bottom);
  return dx * dx + dy * dy;
}

int64_t overlap_area(const Rect& a, const Rect& b) {
  int64_t width = std::min<int64_t>(a.right, b.right) - std::max<int64_t>(a.left, b.left);
  int64_t height = std::min<int64_t>(a.bottom, b.bottom) - std::max<int64_t>(a.top, b.top);
  // Both sides must be positive: rectangles apart on both axes have two negative extents, whose
  // product would look like an area.
  return (width > 0 && height > 0) ? width * height : 0;
}

bool is_empty(const Rect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

}  // namespace

std::optional<Monitor> monitor_nearest_point(const std::vector<Monitor>& monitors, Point point) {
  const Monitor* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Monitor& monitor : monitors) {
    // An empty rectangle has no pixel to be near to, so it is never chosen.
    if (is_empty(monitor.bounds)) continue;
    double distance = distance_squared(monitor.bounds, point);
    if (distance < best_distance) {
      best = &monitor;
      best_distance = distance;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<Monitor> monitor_overlapping(const std::vector<Monitor>& monitors, const Rect& window) {
  const Monitor* best = nullptr;
  // Starting at 0 with a strict comparison leaves out monitors that only touch the window. With
  // monitors spanning 0 to 1920 and 1920 to 3840, a window from 1800 to 2600 overlaps them by 120
  // and 680 columns, so the second wins.
  int64_t best_area = 0;
  for (const Monitor& monitor : monitors) {
    int64_t area = overlap_area(monitor.bounds, window);
    if (area > best_area) {
      best = &monitor;
      best_area = area;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<Monitor> monitor_nearest_window(const std::vector<Monitor>& monitors, const Rect& window) {
  if (auto overlapping = monitor_overlapping(monitors, window)) return overlapping;
  // Widened before adding, since the sum of two 32-bit edges can exceed 32 bits.
  Point centre{static_cast<int32_t>((int64_t{window.left} + window.right) / 2),
               static_cast<int32_t>((int64_t{window.top} + window.bottom) / 2)};
  return monitor_nearest_point(monitors, centre);
}

int32_t to_physical(double logical, int scale) {
  double value = std::round(logical * scale);
  // NaN fails both range tests below, and casting it or an out-of-range value to an integer is
  // undefined. Halves round away from zero: 100.25 at scale 2 is 200.5 and becomes 201.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace tessel::platform::gtk
