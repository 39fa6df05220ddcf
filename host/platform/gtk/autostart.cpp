/*
 * Turns start at log-on on and off by writing or removing one desktop entry file, and reads that
 * file back to report the state. Nothing is cached, so a change made by the desktop's own settings
 * shows at the next query. register_entry has to come first, because the path and the launch
 * argument come from it.
 */
#include "host/platform/gtk/autostart.h"

#include <glib.h>
#include <unistd.h>

#include <fstream>

#include "host/platform/gtk/desktop_entry.h"
#include "host/platform/gtk/xdg_dirs.h"

namespace tessel::platform::gtk {

namespace {

// A missing or unreadable key counts as not false. This is not the negation of key_is_true: for an
// absent key both return false.
bool key_is_false(GKeyFile* file, const char* key) {
  GError* error = nullptr;
  gboolean value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return !value;
}

bool key_is_true(GKeyFile* file, const char* key) {
  GError* error = nullptr;
  gboolean value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return value;
}

// Writes beside the target and renames, so a crash leaves the old entry or
// the new one, never half of one.
bool write_atomically(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // The temporary file sits in the target's folder so that the rename stays on one file system.
  // The process id keeps two processes from writing the same temporary file.
  std::filesystem::path temporary = path;
  temporary += ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first makes buffered write errors visible to the check below, which also catches a
    // file that could not be opened.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

}  // namespace

void Autostart::register_entry(const std::string& app_id, const std::string& launch_argument) {
  std::lock_guard lock(mutex_);
  app_id_ = app_id;
  launch_argument_ = launch_argument;
}

std::optional<std::filesystem::path> Autostart::entry_path() {
  std::lock_guard lock(mutex_);
  // The id becomes a file name, so it is checked before it goes into the path.
  if (!is_safe_app_id(app_id_)) return std::nullopt;
  auto config = config_home();
  if (!config) return std::nullopt;
  return *config / "autostart" / (app_id_ + ".desktop");
}

AutostartState Autostart::state() {
  auto path = entry_path();
  if (!path) return AutostartState::failed;
  std::error_code error;
  bool exists = std::filesystem::exists(*path, error);
  if (error) return AutostartState::failed;
  if (!exists) return AutostartState::disabled;
  GKeyFile* file = g_key_file_new();
  bool loaded = g_key_file_load_from_file(file, path->c_str(), G_KEY_FILE_NONE, nullptr);
  // Either key switches an existing entry off: Hidden=true or X-GNOME-Autostart-enabled=false. An
  // entry with neither key counts as enabled.
  bool off =
      loaded && (key_is_true(file, G_KEY_FILE_DESKTOP_KEY_HIDDEN) || key_is_false(file, "X-GNOME-Autostart-enabled"));
  g_key_file_free(file);
  if (!loaded) return AutostartState::failed;
  return off ? AutostartState::disabled : AutostartState::enabled;
}

bool Autostart::enable() {
  auto path = entry_path();
  if (!path) return false;
  std::error_code error;
  // The link names the running executable whatever the working directory or argv[0] says.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return false;
  std::string argument;
  {
    // entry_path() has released the mutex by now; it is not recursive, so holding it across that
    // call would deadlock.
    std::lock_guard lock(mutex_);
    argument = launch_argument_;
  }
  std::vector<std::string> argv{executable.native()};
  if (!argument.empty()) argv.push_back(argument);
  return write_atomically(*path, autostart_entry(display_name_, argv));
}

bool Autostart::disable() {
  auto path = entry_path();
  if (!path) return false;
  std::error_code error;
  // Removing a file that does not exist is no error, so disabling twice succeeds.
  std::filesystem::remove(*path, error);
  return !error;
}

}  // namespace tessel::platform::gtk
