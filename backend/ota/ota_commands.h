// Running the update server's subcommands (see ota_command.h).
#pragma once

#include <cstdio>

#include "backend/ota/ota_command.h"
#include "backend/util/clock.h"

namespace tessel::backend {

// signing-key prints the public key's base64 line; publish prints the
// release as JSON. Failures go to `errors` as one line. Returns the exit
// code: 0, or 1 on failure.
int run_ota_command(const OtaCommand& command, const Clock& clock, std::FILE* output, std::FILE* errors);

}  // namespace tessel::backend
