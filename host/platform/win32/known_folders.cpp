/*
 * Joins a per-user known folder with the app's id to give its settings and data paths. Nothing
 * here creates the folder.
 */
#include "host/platform/win32/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {
namespace {

bool is_plain_folder_name(const std::string& name) {
  // The id becomes one path component, so "..", a separator or a drive colon could lead outside
  // the known folder.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::optional<std::filesystem::path> known_folder_child(REFKNOWNFOLDERID folder, const std::string& app_id) {
  if (!is_plain_folder_name(app_id)) return std::nullopt;
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> found;
  if (SUCCEEDED(result) && path && *path) found = std::filesystem::path(path) / to_wide(app_id);
  // Runs on failure too; CoTaskMemFree accepts null. The path was already copied into found.
  CoTaskMemFree(path);
  return found;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_folder(const std::string& app_id) {
  return known_folder_child(FOLDERID_RoamingAppData, app_id);
}

std::optional<std::filesystem::path> local_app_folder(const std::string& app_id) {
  return known_folder_child(FOLDERID_LocalAppData, app_id);
}

}  // namespace tessel::platform::win32
