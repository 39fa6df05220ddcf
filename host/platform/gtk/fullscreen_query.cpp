/*
 * Reads the active window from the root window's properties, then that window's state list, and
 * looks for the full-screen atom. Windows of this process are left out. Both reads happen inside
 * one X error trap, so a window that closes meanwhile gives false and does not end the program.
 */
#include "host/platform/gtk/fullscreen_query.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace tessel::platform::gtk {

namespace {

// Reads a 32-bit-format property of `window` as a list of longs.
std::vector<unsigned long> read_property(Display* display, Window window, Atom property, Atom type) {
  // Xlib delivers format-32 items as longs, 8 bytes each on 64-bit Linux, hence the element type.
  std::vector<unsigned long> values;
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  // Reads at most 1024 items; a missing property or another type gives an empty list.
  int status = XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &actual_format, &count,
                                  &bytes_after, &data);
  if (status == Success && data != nullptr && actual_type == type && actual_format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  // Xlib may return data even when the type or format check fails, so it is freed on both paths.
  if (data != nullptr) XFree(data);
  return values;
}

}  // namespace

bool foreign_fullscreen_window_active(const std::vector<unsigned long>& own_windows) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) return false;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  // True means look up only: the atom is None if nobody has created it, as may happen without a
  // window manager.
  Atom active_atom = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  Atom state_atom = XInternAtom(display, "_NET_WM_STATE", True);
  Atom fullscreen_atom = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (active_atom == None || state_atom == None || fullscreen_atom == None) return false;

  // The active window may vanish between the two reads: trap the X error.
  gdk_x11_display_error_trap_push(gdk_display);
  std::vector<unsigned long> active = read_property(display, DefaultRootWindow(display), active_atom, XA_WINDOW);
  bool fullscreen = false;
  if (!active.empty() && active[0] != None &&
      std::find(own_windows.begin(), own_windows.end(), active[0]) == own_windows.end()) {
    std::vector<unsigned long> states = read_property(display, active[0], state_atom, XA_ATOM);
    fullscreen = std::find(states.begin(), states.end(), fullscreen_atom) != states.end();
  }
  // The pop waits for pending errors and must match the push above, so nothing returns between
  // them. An error discards the answer.
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) return false;
  return fullscreen;
}

// Gives 0 for a null or unrealised widget and under other backends such as Wayland, where no X id
// exists.
unsigned long x11_window_id(GtkWidget* window) {
  GdkWindow* gdk_window = window != nullptr ? gtk_widget_get_window(window) : nullptr;
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
  return gdk_x11_window_get_xid(gdk_window);
}

}  // namespace tessel::platform::gtk
