// Choosing a monitor for a point or a window rectangle. Pure functions over
// physical-pixel rectangles, so they are tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/platform/platform.h"

namespace tessel::platform::gtk {

// The monitor containing `point`, else the one whose rectangle is nearest to
// it (first on ties); nothing only when there is no monitor.
std::optional<Monitor> monitor_nearest_point(const std::vector<Monitor>& monitors, Point point);

// The monitor sharing the largest area with `window` (first on ties), or
// nothing when it overlaps none.
std::optional<Monitor> monitor_overlapping(const std::vector<Monitor>& monitors, const Rect& window);

// The overlapping monitor, else the one nearest to the window's centre.
std::optional<Monitor> monitor_nearest_window(const std::vector<Monitor>& monitors, const Rect& window);

// Logical GDK pixels to physical ones, saturated to the 32-bit range.
int32_t to_physical(double logical, int scale);

}  // namespace tessel::platform::gtk
