// Keeps a web view on the app origin: other navigations are refused, and
// links to web sites or mail addresses go to the user's own programs.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace tessel::platform::gtk {

enum class NavigationVerdict { allow, refuse, open_externally };

// `user_initiated`: a link click or another user gesture started it.
NavigationVerdict judge_navigation(const std::string& uri, bool new_window, bool user_initiated);

// Connects decide-policy on `view`; `open_external` gets the external links.
void guard_navigation(WebKitWebView* view, std::function<void(const std::string&)> open_external);

}  // namespace tessel::platform::gtk
