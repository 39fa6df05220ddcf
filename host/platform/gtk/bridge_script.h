// The page side of the host command channel: the script injected into every
// app page before its own scripts, defining window.__TESSEL__.
#pragma once

#include <string>

namespace tessel::platform::gtk {

// Name of the WebKit script message handler that carries host commands.
inline constexpr const char* kCommandChannel = "tessel";
// Name of the one that carries the page's console lines.
inline constexpr const char* kConsoleChannel = "tessel_console";

const std::string& bridge_script();

// "'sha256-<base64>'" of `script`, as a content security policy lists it.
std::string csp_hash_source(const std::string& script);

}  // namespace tessel::platform::gtk
