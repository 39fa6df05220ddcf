// The system's app theme: dark when the per-user value AppsUseLightTheme is
// the DWORD 0; light otherwise, also when it is missing or of another type.
#pragma once

#include <windows.h>

namespace tessel::platform::win32 {

inline constexpr const wchar_t* kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t* kAppsUseLightTheme = L"AppsUseLightTheme";

// `root` is HKEY_CURRENT_USER in the app; tests pass a key of their own.
bool apps_use_dark_theme(HKEY root = HKEY_CURRENT_USER);

}  // namespace tessel::platform::win32
