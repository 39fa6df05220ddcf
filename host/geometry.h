// Geometry rules of the main window: restored size and position, the 9:16
// resize rule and the zoom that keeps the page 405 CSS pixels wide. Pure
// functions, so every case can be tested at any scale and monitor layout.
#pragma once

#include <cstdint>
#include <optional>

#include "host/platform/platform.h"
#include "host/shell/shell_config.h"

namespace tessel::host {

using shell::kDesignHeight;
using shell::kDesignWidth;
inline constexpr double kMinStartWidth = shell::kMinWindowWidth;
inline constexpr double kMaxStartWidth = shell::kMaxWindowWidth;
inline constexpr double kMinResizeWidth = 216;
inline constexpr uint32_t kFallbackMaxHeight = 1026;

// A floating value as physical pixels: nearest, saturated to int32, NaN → 0.
int32_t to_physical(double value);

// The stored width clamped to the start-up range (NaN counts as the minimum).
double clamp_start_width(double width);

// round(width × 720 ÷ 405).
double design_height(double width);

double zoom_for_width(double width);

// Where a window saved at (x, y) goes: clamped into the work area of the
// monitor nearest its centre, wholly inside when it fits, else with its
// top-left corner inside.
platform::Point clamp_to_work_area(platform::Point saved, int32_t outer_width, int32_t outer_height,
                                   const platform::Rect& work_area);

// 95 % of a height, truncated, negative as 0.
uint32_t max_height_of(int32_t work_area_height);

// The client size the resize rule asks for, or none when the new size is
// within the tolerance (or the event is to be ignored).
std::optional<platform::PhysicalSize> resize_target(platform::PhysicalSize client, double scale, uint32_t max_height);

// The width `save_window_geometry` records for an outer width in physical
// pixels at a scale factor.
double saved_width(uint32_t outer_width, double scale);

}  // namespace tessel::host
