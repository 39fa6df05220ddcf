// Reading the update server's subcommands from the command line.
#pragma once

#include <string>
#include <vector>

#include "backend/app/command_line.h"
#include "backend/ota/ota_command.h"

namespace tessel::backend {

// True when the first argument names one of the subcommands.
bool is_ota_command(const std::string& first_argument);

// `args` starts with the subcommand's name. Flags take "--flag value" or
// "--flag=value". Throws UsageError.
OtaCommand parse_ota_command(const std::vector<std::string>& args);

std::string ota_usage_text();

}  // namespace tessel::backend
