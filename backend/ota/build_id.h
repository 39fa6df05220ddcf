// Build identifiers: the build time as YYYYMMDDHHmmss in Beijing time (UTC+8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::backend {

// 1700000000000 → "20231115061320".
std::string format_build_id(std::int64_t unix_ms);

// Exactly 14 decimal digits.
bool is_build_id(std::string_view text);

}  // namespace tessel::backend
