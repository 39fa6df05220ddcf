/*
 * Converts between logical and physical pixels and keeps the window within its limits. The width
 * leads: height and zoom are derived from it, both at start and on resize, unless the height limit
 * forces the width down. For a resize, the result of `max_height_of` is meant as the limit given
 * to `resize_target`, which works in 64-bit integers and narrows only on return.
 */
#include "host/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel::host {

int32_t to_physical(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  // Saturation precedes the cast because converting an out-of-range double to int32_t is
  // undefined.
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

double clamp_start_width(double width) {
  // `std::clamp` would hand NaN back unchanged, as every comparison with it is false.
  if (std::isnan(width)) return kMinStartWidth;
  return std::clamp(width, kMinStartWidth, kMaxStartWidth);
}

double design_height(double width) { return shell::window_height_for_width(width); }

double zoom_for_width(double width) { return width / kDesignWidth; }

platform::Point clamp_to_work_area(platform::Point saved, int32_t outer_width, int32_t outer_height,
                                   const platform::Rect& work_area) {
  // 64-bit so that a window wider than the work area cannot overflow.
  auto clamp_axis = [](int32_t value, int32_t low, int32_t high_edge, int32_t extent) {
    // Raising the upper bound to `low` keeps the clamp's bounds ordered. A 2000-wide window in a
    // work area from 0 to 1920 gives -80, raised to 0, so it sits at the left edge.
    int64_t high = std::max<int64_t>(int64_t{high_edge} - extent, low);
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
  };
  return {clamp_axis(saved.x, work_area.left, work_area.right, outer_width),
          clamp_axis(saved.y, work_area.top, work_area.bottom, outer_height)};
}

uint32_t max_height_of(int32_t work_area_height) {
  double m = work_area_height * 0.95;
  if (!(m > 0)) return 0;
  return static_cast<uint32_t>(m);
}

std::optional<platform::PhysicalSize> resize_target(platform::PhysicalSize client, double scale, uint32_t max_height) {
  const uint64_t width = client.width;
  const uint64_t height = client.height;
  if (width == 0 || height == 0) return std::nullopt;
  const uint64_t m = max_height;
  const int32_t min_width_signed = to_physical(kMinResizeWidth * scale);
  const uint64_t min_width = min_width_signed < 0 ? 0 : static_cast<uint64_t>(min_width_signed);

  uint64_t target_w, target_h;
  const uint64_t from_width = width * 16 / 9;
  // With a limit of 600, a width of 405 asks for 720, so the height becomes 600 and the width 337
  // (337.5 truncated).
  if (from_width > m) {
    target_w = m * 9 / 16;
    target_h = m;
  } else {
    target_w = width;
    target_h = from_width;
  }
  if (target_w < min_width) {
    const uint64_t from_min = min_width * 16 / 9;
    // The height limit outranks the minimum width: at scale 1, 216 needs a height of 384, so a
    // limit of 300 gives 168 × 300 instead.
    if (from_min <= m) {
      target_w = min_width;
      target_h = from_min;
    } else {
      target_w = m * 9 / 16;
      target_h = m;
    }
  }

  // Absorbs truncation so that applying a target does not ask for another: 337 × 600 recomputes to
  // 337 × 599, within the 2 pixels allowed at scale 1.
  const double tolerance = std::ceil(2 * scale);
  auto differs = [tolerance](uint64_t a, uint64_t b) {
    uint64_t diff = a > b ? a - b : b - a;
    return static_cast<double>(diff) > tolerance;
  };
  if (!differs(target_w, width) && !differs(target_h, height)) return std::nullopt;
  return platform::PhysicalSize{static_cast<uint32_t>(std::min<uint64_t>(target_w, UINT32_MAX)),
                                static_cast<uint32_t>(std::min<uint64_t>(target_h, UINT32_MAX))};
}

double saved_width(uint32_t outer_width, double scale) {
  // `scale` must be above zero; the division has no guard of its own.
  return std::clamp(outer_width / scale, kMinStartWidth, kMaxStartWidth);
}

}  // namespace tessel::host
