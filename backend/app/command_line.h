// tessel-backend --port 3001 --data DIR [--ui DIR] [--host 127.0.0.1]
//                [--default-email E --default-password P]
// tessel-backend signing-key|publish …  (the update server's commands)
// tessel-backend account add|passwd …   (accounts)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/app/app_options.h"
#include "backend/app/command_flags.h"
#include "backend/auth/account_commands.h"
#include "backend/ota/ota_command.h"

namespace tessel::backend {

struct ParsedCommandLine {
  AppOptions options;
  bool show_help = false;
  // Set when the first argument names an update server command; the
  // server options are unused then.
  std::optional<OtaCommand> ota_command;
  // Set when the first argument is "account".
  std::optional<AccountCommand> account_command;
};

// Reads an environment variable; nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// `args` without the program name. Flags take "--flag value" or
// "--flag=value". The default account comes from the flags, else from
// TESSEL_DEFAULT_EMAIL / TESSEL_DEFAULT_PASSWORD. Throws UsageError.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const EnvironmentLookup& env);

std::string usage_text();

}  // namespace tessel::backend
