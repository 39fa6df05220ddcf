// Whether the desktop prefers a dark theme. Loop thread.
#pragma once

#include <string>

namespace tessel::platform::gtk {

bool desktop_prefers_dark();

// GTK theme names that are dark variants ("Adwaita-dark", "Foo:dark").
bool is_dark_theme_name(const std::string& name);

}  // namespace tessel::platform::gtk
