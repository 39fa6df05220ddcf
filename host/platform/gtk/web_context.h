// The one web context of the app: persistent web data under
// $XDG_DATA_HOME/<app id>, cache under $XDG_CACHE_HOME/<app id>, and the app
// scheme. Every view uses it, so they share storage and the network process.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/platform/gtk/app_scheme.h"

namespace tessel::platform::gtk {

// A new context (owned by the caller) serving `scheme`. Loop thread.
WebKitWebContext* make_app_web_context(const std::string& app_id, AppScheme& scheme);

}  // namespace tessel::platform::gtk
