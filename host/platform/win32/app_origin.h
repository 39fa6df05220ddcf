// The app origin on the system web view, https://tessel.localhost/: a
// host name that never reaches the network, since the web view's resource
// hook answers every request to it. Local storage and IndexedDB are keyed
// by origin: never change it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform::win32 {

inline constexpr const char* kAppOrigin = "https://tessel.localhost";
inline constexpr const wchar_t* kAppOriginFilter = L"https://tessel.localhost/*";

std::string app_page_uri(std::string_view page);

// The request path of an app-origin URI, still percent-encoded and without
// query or fragment ("/" when empty); nothing for any other origin.
std::optional<std::string> app_request_path(std::string_view uri);

enum class NavigationVerdict { allow, refuse, open_externally };

// Pages stay on the app origin; web and mail links that the user followed
// go to the user's own programs, all else is refused.
NavigationVerdict judge_navigation(std::string_view uri, bool user_initiated);

// http(s) and mailto links, which open_external hands to the system.
bool is_external_link(std::string_view uri);

}  // namespace tessel::platform::win32
