#include "host/platform/win32/system_theme.h"

namespace tessel::platform::win32 {

bool apps_use_dark_theme(HKEY root) {
  DWORD value = 1;
  DWORD size = sizeof value;
  // RRF_RT_REG_DWORD: a value of any other type fails the read (light).
  const LSTATUS status =
      RegGetValueW(root, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD, nullptr, &value, &size);
  return status == ERROR_SUCCESS && value == 0;
}

}  // namespace tessel::platform::win32
