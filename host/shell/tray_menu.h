// The tray icon's menu and the actions of its check items.
#pragma once

#include <string>
#include <vector>

#include "host/platform/platform.h"
#include "host/shell/shell_state.h"

namespace tessel::shell {

inline constexpr const char* kTrayId = "tessel-tray";
inline constexpr const char* kTrayTooltip = "Tessel";
inline constexpr const char* kMenuShow = "show";
inline constexpr const char* kMenuAutostart = "autostart";
inline constexpr const char* kMenuSnap = "snap";
inline constexpr const char* kMenuQuit = "quit";

std::vector<platform::TrayItem> tray_menu_items(bool autostart_enabled, bool snap_enabled);

// Flips start at log-on; the check mark shows on only when it was off and
// enabling worked.
void toggle_autostart(platform::Platform& platform, ShellState& state);

// Flips edge snapping and saves the settings.
void toggle_snap(ShellState& state);

}  // namespace tessel::shell
