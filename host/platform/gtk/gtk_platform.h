// The Linux platform: GTK 3 and WebKitGTK 4.1 on X11 (XWayland under a
// Wayland session, since the host places its windows itself).
#pragma once

#include <memory>

#include "host/platform/platform.h"

namespace tessel::platform {

// Initialises GTK on the calling thread, which becomes the event-loop
// thread. Nothing when no X11 display can be opened.
std::unique_ptr<Platform> make_gtk_platform(int& argc, char**& argv);

}  // namespace tessel::platform
