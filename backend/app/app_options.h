// Everything the backend is started with. The defaults are production values.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/auth/auth_module.h"
#include "backend/auth/password_hasher.h"
#include "backend/monitor/monitor_options.h"
#include "backend/powersync/auto_archive.h"
#include "backend/server/server_limits.h"
#include "backend/util/clock.h"

namespace tessel::backend {

inline constexpr int kDefaultPort = 3001;
inline constexpr const char* kDefaultHost = "127.0.0.1";
inline constexpr const char* kDatabaseFileName = "tessel.db";

struct AppOptions {
  std::string host = kDefaultHost;
  int port = kDefaultPort;  // 0 = any free port
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> ui_dir;
  std::optional<DefaultAccount> default_account;
  PasswordHashCost password_cost = PasswordHashCost::interactive();
  ServerLimits limits;
  monitor::MonitorOptions monitor;
  // How often hidden done tasks are archived by their project's setting.
  std::chrono::milliseconds auto_archive_interval = kDefaultAutoArchiveInterval;
  std::shared_ptr<const Clock> clock;  // null = the system clock
};

}  // namespace tessel::backend
