/*
 * Asks GDK for monitors, pointer and scale, and converts its logical coordinates to physical
 * pixels using the scale of the monitor concerned. With no display the list is empty, the pointer
 * queries give nothing and the scale is 1.
 */
#include "host/platform/gtk/desktop_monitors.h"

#include "host/platform/gtk/monitor_geometry.h"

namespace tessel::platform::gtk {

namespace {

// Converts edges, not sizes: x 100 with width 800 converts 100 and 900. Monitors that touch and
// have the same scale therefore still share an edge. Adding as double avoids integer overflow.
Rect physical_rect(const GdkRectangle& logical, int scale) {
  return Rect{to_physical(logical.x, scale), to_physical(logical.y, scale),
              to_physical(static_cast<double>(logical.x) + logical.width, scale),
              to_physical(static_cast<double>(logical.y) + logical.height, scale)};
}

// Never returns less than 1, also for a null monitor, so callers need no check of their own.
int monitor_scale(GdkMonitor* monitor) {
  int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return scale > 0 ? scale : 1;
}

}  // namespace

std::vector<Monitor> list_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    // A monitor may be missing for an index; it is skipped, so positions in the result need not
    // match GDK's numbers.
    if (monitor == nullptr) continue;
    int scale = monitor_scale(monitor);
    GdkRectangle geometry;
    GdkRectangle workarea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    monitors.push_back(
        Monitor{physical_rect(geometry, scale), physical_rect(workarea, scale), static_cast<double>(scale)});
  }
  return monitors;
}

std::optional<Point> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The monitor under the pointer supplies the scale, as monitors may differ.
  int scale = monitor_scale(gdk_display_get_monitor_at_point(display, x, y));
  return Point{to_physical(x, scale), to_physical(y, scale)};
}

// An empty result means the state could not be read, which is not the same as a released button.
std::optional<bool> primary_button_down() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* root = gdk_get_default_root_window();
  if (pointer == nullptr || root == nullptr) return std::nullopt;
  GdkModifierType state{};
  gdk_device_get_state(pointer, root, nullptr, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

int window_scale(GtkWidget* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return 1;
  // A widget that is not realised has no GdkWindow yet, so it takes the primary monitor's scale.
  GdkWindow* gdk_window = window != nullptr ? gtk_widget_get_window(window) : nullptr;
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                              : gdk_display_get_primary_monitor(display);
  // GDK may report no primary monitor; the first one then stands in.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor_scale(monitor);
}

}  // namespace tessel::platform::gtk
