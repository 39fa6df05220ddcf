// Monitors and the pointer as GDK sees them, in physical pixels. Loop thread.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "host/platform/platform.h"

namespace tessel::platform::gtk {

std::vector<Monitor> list_monitors();
std::optional<Point> pointer_position();
// Whether the primary (left) pointer button is held down now.
std::optional<bool> primary_button_down();

// The integer scale GDK applies to `window` (its monitor's, else the
// primary monitor's, else 1).
int window_scale(GtkWidget* window);

}  // namespace tessel::platform::gtk
