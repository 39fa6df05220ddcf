// Start at log-on as an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<app id>.desktop, that runs this executable
// with exactly the registered launch argument.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "host/platform/platform.h"

namespace tessel::platform::gtk {

class Autostart {
 public:
  // `display_name` names the entry in the desktop's start-up settings.
  explicit Autostart(std::string display_name) : display_name_(std::move(display_name)) {}

  void register_entry(const std::string& app_id, const std::string& launch_argument);
  AutostartState state();
  bool enable();
  bool disable();

  // Where the entry lives; nothing before registration or without a home.
  std::optional<std::filesystem::path> entry_path();

 private:
  std::mutex mutex_;
  std::string display_name_;
  std::string app_id_;
  std::string launch_argument_;
};

}  // namespace tessel::platform::gtk
