// The Windows platform: Win32 windows, tray, registry and shell services,
// and the system web view (WebView2) for page content.
#pragma once

#include <memory>

#include "host/platform/platform.h"

namespace tessel::platform {

// Prepares the calling thread as the event-loop thread (COM, DPI
// awareness) and finds the web view runtime. Nothing, with the reason in
// `failure`, when there is no runtime to show pages with.
std::unique_ptr<Platform> make_win32_platform(Status* failure);

// The same without a web view runtime: windows stay empty. For tests of
// everything else on the real Win32 calls.
std::unique_ptr<Platform> make_win32_platform_without_web_views();

}  // namespace tessel::platform
