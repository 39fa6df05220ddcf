// The app origin, tessel://localhost/, and the URI tests made against it.
// Local storage and IndexedDB are keyed by origin: never change it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform::gtk {

inline constexpr const char* kAppScheme = "tessel";
inline constexpr const char* kAppOriginPrefix = "tessel://localhost/";

// The URI of `page` ("index.html") inside the app origin.
std::string app_page_uri(std::string_view page);

// True for URIs of the app origin itself (the page may run host commands).
bool is_app_origin_uri(std::string_view uri);

// The request path of an app-origin URI, still percent-encoded and without
// query or fragment ("/" when empty); nothing for any other authority.
std::optional<std::string> app_request_path(std::string_view uri);

// Links that belong in the user's browser or mail program.
bool is_external_link(std::string_view uri);

}  // namespace tessel::platform::gtk
