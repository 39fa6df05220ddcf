/*
 * Works out per-user base folders from environment variables and joins one with an application id
 * to name an app's own folder. The variables are read anew on each call, and nothing is created or
 * looked up on disk, so a returned path may not exist.
 */
#include "host/platform/gtk/xdg_dirs.h"

#include <cstdlib>

namespace tessel::platform::gtk {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails here too, since its first character is the terminating NUL; callers then
  // treat it as unset.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> from_env_or_home(const char* name, const char* home_relative) {
  if (auto path = absolute_env(name)) return path;
  if (auto home = absolute_env("HOME")) return *home / home_relative;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_home() { return from_env_or_home("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> data_home() { return from_env_or_home("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> cache_home() { return from_env_or_home("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> runtime_dir() { return absolute_env("XDG_RUNTIME_DIR"); }

bool is_safe_app_id(const std::string& app_id) {
  // Both dot names would pass the character check below, yet `base / ".."` leads out of the base
  // folder.
  if (app_id.empty() || app_id.size() > 128 || app_id == "." || app_id == "..") return false;
  for (unsigned char c : app_id) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::filesystem::path> app_folder(const std::optional<std::filesystem::path>& base,
                                                const std::string& app_id) {
  if (!base || !is_safe_app_id(app_id)) return std::nullopt;
  return *base / app_id;
}

}  // namespace tessel::platform::gtk
