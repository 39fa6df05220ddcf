// Diagnostics on standard error, one whole line at a time, with a bracketed
// tag such as "[backend]" or "[auth]". Never pass secrets (passwords,
// tokens, hashes) to it.
#pragma once

#include <string_view>

namespace tessel::backend {

void log_line(std::string_view tag, std::string_view text);

}  // namespace tessel::backend
