// Per-user base folders after the XDG base directory rules: a variable
// counts only when it holds an absolute path, else the HOME-based default.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessel::platform::gtk {

std::optional<std::filesystem::path> config_home();  // ~/.config
std::optional<std::filesystem::path> data_home();    // ~/.local/share
std::optional<std::filesystem::path> cache_home();   // ~/.cache
std::optional<std::filesystem::path> runtime_dir();  // no default

// An application id usable as one folder or file name ("com.tessel.app").
bool is_safe_app_id(const std::string& app_id);

// `base` / `app_id`, or nothing when either is unusable.
std::optional<std::filesystem::path> app_folder(const std::optional<std::filesystem::path>& base,
                                                const std::string& app_id);

}  // namespace tessel::platform::gtk
