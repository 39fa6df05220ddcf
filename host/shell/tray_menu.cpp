/*
 * Builds the tray menu and carries out its two check items. Both toggles set the mark under the
 * state lock and skip it once the tray is forgotten, while the autostart change and the settings
 * write happen outside the lock.
 */
#include "host/shell/tray_menu.h"

namespace tessel::shell {

std::vector<platform::TrayItem> tray_menu_items(bool autostart_enabled, bool snap_enabled) {
  return {
      {kMenuShow, "显示主窗口", false, false},
      {kMenuAutostart, "开机启动", true, autostart_enabled},
      {kMenuSnap, "边缘吸附", true, snap_enabled},
      {kMenuQuit, "退出", false, false},
  };
}

void toggle_autostart(platform::Platform& platform, ShellState& state) {
  // Any state other than enabled counts as off, so the toggle then tries to enable.
  const bool was_enabled = platform.autostart_state() == platform::AutostartState::enabled;
  bool checked = false;
  if (was_enabled) {
    platform.disable_autostart();
  } else {
    checked = platform.enable_autostart();
  }
  state.locked([&](ShellFields&) {
    if (auto* tray = state.tray()) tray->set_checked(kMenuAutostart, checked);
    return 0;
  });
}

void toggle_snap(ShellState& state) {
  auto [copy, folder] = state.locked([&](ShellFields& f) {
    f.settings.snap_enabled = !f.settings.snap_enabled;
    if (auto* tray = state.tray()) tray->set_checked(kMenuSnap, f.settings.snap_enabled);
    // Copies leave the lock, so the save works on one consistent set of settings.
    return std::pair{f.settings, f.settings_path};
  });
  save_shell_config(copy, folder);
}

}  // namespace tessel::shell
