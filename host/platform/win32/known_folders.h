// The per-user folders of the app: settings in the roaming application-data
// folder (they follow the user between machines), larger data (web storage,
// downloaded bundles) in the local one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessel::platform::win32 {

// FOLDERID_RoamingAppData joined with `app_id`; nothing when the shell cannot
// resolve the known folder or `app_id` is not a plain folder name.
std::optional<std::filesystem::path> roaming_app_folder(const std::string& app_id);
// FOLDERID_LocalAppData joined with `app_id`.
std::optional<std::filesystem::path> local_app_folder(const std::string& app_id);

}  // namespace tessel::platform::win32
