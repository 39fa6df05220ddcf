// Whether another program's window is active and full screen (X11). Loop thread.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace tessel::platform::gtk {

// `own_windows` are the X window ids of this process's top-level windows.
// Any failure (not X11, no window manager hints) counts as not full screen.
bool foreign_fullscreen_window_active(const std::vector<unsigned long>& own_windows);

// The X window id of a realised top-level, or 0. Kept here so that no other
// file sees Xlib's macros (its `Status` and `Window` clash with ours).
unsigned long x11_window_id(GtkWidget* window);

}  // namespace tessel::platform::gtk
