// Opening web and mail links in the user's own programs.
#pragma once

#include <string>

namespace tessel::platform::gtk {

// http, https and mailto only; started directly, never through a shell.
bool open_external_link(const std::string& url);

}  // namespace tessel::platform::gtk
