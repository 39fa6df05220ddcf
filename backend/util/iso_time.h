// Date-time texts on the wire: UTC ISO-8601 with milliseconds and "Z".
#pragma once

#include <cstdint>
#include <string>

namespace tessel::backend {

// 1767225600123 → "2026-01-01T00:00:00.123Z".
std::string format_iso_utc(std::int64_t unix_ms);

}  // namespace tessel::backend
