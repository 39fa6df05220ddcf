// The desktop platform of this build (gtk/ on Linux, win32/ on Windows),
// for the `tessel` executable; tests build theirs directly.
#pragma once

#include <memory>

#include "host/platform/platform.h"

namespace tessel::platform {

// Makes the calling thread the event-loop thread. May rewrite argc/argv
// (to UTF-8 on Windows, without toolkit options on Linux). Nothing, with
// the reason in `failure`, when the desktop cannot be used.
std::unique_ptr<Platform> make_desktop_platform(int& argc, char**& argv, Status* failure);

}  // namespace tessel::platform
