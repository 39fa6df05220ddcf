// The tray icon as a GtkStatusIcon: on X11 trays it tells a left click (show
// the window) from a right click (the menu), which an AppIndicator cannot.
#pragma once

#include <memory>
#include <string>

#include "host/platform/gtk/event_loop.h"
#include "host/platform/gtk/startup_gate.h"
#include "host/platform/platform.h"

namespace tessel::platform::gtk {

// On the loop thread; nothing (with `status` set) when the image or the
// menu cannot be made. The icon shows once `startup` opens.
std::unique_ptr<Tray> make_status_icon_tray(EventLoop& loop, StartupGate& startup, TraySpec spec, Status* status);

}  // namespace tessel::platform::gtk
