/*
 * Builds the text of an autostart entry in two layers. Each argument is first quoted by the Exec
 * rules, then the joined line is escaped as a desktop string. The order matters because a reader
 * undoes them in reverse: string escapes first, quoting second.
 */
#include "host/platform/gtk/desktop_entry.h"

#include <string_view>

namespace tessel::platform::gtk {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string quote_exec_argument(const std::string& argument) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  bool needs_quotes = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string quoted;
  if (needs_quotes) quoted.push_back('"');
  for (char c : argument) {
    // Doubled with or without quotes: 50% becomes 50%% and stays unquoted.
    if (c == '%') {
      quoted += "%%";  // a single % would start a field code
      continue;
    }
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted.push_back('\\');
    quoted.push_back(c);
  }
  if (needs_quotes) quoted.push_back('"');
  return quoted;
}

std::string escape_desktop_string(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped.push_back(c);
    }
  }
  return escaped;
}

std::string exec_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line.push_back(' ');
    line += quote_exec_argument(argument);
  }
  // Backslashes added by quoting are doubled here: $HOME is quoted as "\$HOME" and written as
  // "\\$HOME".
  return escape_desktop_string(line);
}

std::string autostart_entry(const std::string& name, const std::vector<std::string>& argv) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         escape_desktop_string(name) +
         "\n"
         "Exec=" +
         exec_line(argv) +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace tessel::platform::gtk
