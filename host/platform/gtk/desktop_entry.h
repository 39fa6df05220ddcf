// Writing XDG desktop entries: quoting of Exec arguments and string values.
#pragma once

#include <string>
#include <vector>

namespace tessel::platform::gtk {

// One Exec argument, quoted when it holds a reserved character.
std::string quote_exec_argument(const std::string& argument);

// A value of type string: backslash, newline, tab and return escaped.
std::string escape_desktop_string(const std::string& value);

// The Exec value (already string-escaped) that runs `argv` exactly.
std::string exec_line(const std::vector<std::string>& argv);

// A complete autostart entry that runs `argv`.
std::string autostart_entry(const std::string& name, const std::vector<std::string>& argv);

}  // namespace tessel::platform::gtk
