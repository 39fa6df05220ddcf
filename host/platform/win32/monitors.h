// Monitors as the shell sees them: physical bounds and work area in
// virtual-screen coordinates (the process is per-monitor DPI aware) and
// the monitor's DPI scale (1.0 at 96 DPI).
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "host/platform/platform.h"

namespace tessel::platform::win32 {

// Makes the process per-monitor DPI aware (v2 where the system has it), so
// that every coordinate it sees and sets is in physical pixels. Call before
// the first window exists.
void become_dpi_aware();

std::optional<Monitor> describe_monitor(HMONITOR monitor);
// MONITOR_DEFAULTTONEAREST: never none while any monitor exists.
std::optional<Monitor> monitor_nearest_point(Point point);
std::optional<Monitor> monitor_nearest_window(HWND window);
// The monitor the window overlaps most; none when it overlaps none.
std::optional<Monitor> monitor_of_window(HWND window);
std::vector<Monitor> all_monitors();

// The DPI scale of `window` (its monitor's, as the system reports it).
std::optional<double> window_scale(HWND window);

std::optional<Point> cursor_position();
// Whether the primary button (the left one, unless the user swapped them) is held.
bool primary_button_down();

}  // namespace tessel::platform::win32
