// The settings folder in the roaming application-data folder, and the
// settings file written there by the shell's own load.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>

#include "host/platform/win32/known_folders.h"
#include "host/platform/win32/win32_platform.h"
#include "host/shell/shell_config.h"

namespace tessel::platform::win32 {
namespace {

// Compares the app folders with what SHGetKnownFolderPath reports, then lets the shell load its
// configuration from a real settings folder and inspects the file it leaves there. That folder
// carries the process id in its name and is removed before and after. `known_folder` gives an
// empty path on failure and frees the string either way, since CoTaskMemFree accepts null.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
  CoTaskMemFree(path);
  return result;
}

TEST(KnownFolders, SettingsLiveInTheRoamingFolderAndDataInTheLocalOne) {
  const auto roaming = known_folder(FOLDERID_RoamingAppData);
  ASSERT_FALSE(roaming.empty());
  EXPECT_EQ(roaming_app_folder("com.tessel.app"), roaming / L"com.tessel.app");
  EXPECT_EQ(local_app_folder("com.tessel.app"), known_folder(FOLDERID_LocalAppData) / L"com.tessel.app");
  // An app id must be one plain folder name; separators, a colon, ".." or nothing at all could
  // make the joined path point elsewhere.
  for (const char* bad : {"", "..", "a\\b", "a/b", "c:x"}) EXPECT_EQ(roaming_app_folder(bad), std::nullopt) << bad;
}

TEST(KnownFolders, TheShellWritesItsSettingsFileIntoThePlatformsFolder) {
  auto platform = make_win32_platform_without_web_views();
  const std::string app_id = "com.tessel.app.test-" + std::to_string(GetCurrentProcessId());
  const auto folder = platform->settings_folder(app_id);
  ASSERT_TRUE(folder);
  std::filesystem::remove_all(*folder);
  std::filesystem::create_directories(*folder);

  // The folder is empty, so the load has to come up with the defaults and write them out.
  const shell::ShellConfig config = shell::load_shell_config(*folder);
  EXPECT_EQ(config.window_width, 323.0);
  // Text mode would turn CRLF into LF while reading and hide what the last check looks for.
  std::ifstream file(*folder / L"shell-config.json", std::ios::binary);
  ASSERT_TRUE(file) << "shell-config.json was not written";
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("\"window_width\": 323.0"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find('\r'), std::string::npos) << "written byte for byte, no CRLF";
  file.close();
  std::filesystem::remove_all(*folder);
}

}  // namespace
}  // namespace tessel::platform::win32
