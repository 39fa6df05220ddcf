// `save_file` {file_name, content}: lets the user choose where a text file the
// page made (the data export) is saved, through the platform's save
// dialog, and writes it there. Answers {"saved": true, "path": …} or
// {"saved": false} when the user cancelled.
#pragma once

#include <string>

#include "host/commands.h"
#include "host/platform/platform.h"

namespace tessel::host {

// The suggested name reduced to a plain file name: no folders, no control
// characters, at most 120 bytes; "tessel-export" when nothing is left.
std::string plain_file_name(const std::string& suggested);

// `platform` must outlive the registry's use of the command.
void register_save_file_command(CommandRegistry& registry, platform::Platform& platform);

}  // namespace tessel::host
