/*
 * Formats a time by adding eight hours and reading the result as UTC, so the host's own time zone
 * plays no part.
 */
#include "backend/ota/build_id.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tessel::backend {

std::string format_build_id(std::int64_t unix_ms) {
  constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;
  // Rounds towards the earlier second before 1970 too: -1 ms becomes -1000 / 1000 = -1, where
  // plain division would give 0.
  const std::int64_t seconds = (unix_ms >= 0 ? unix_ms : unix_ms - 999) / 1000 + kBeijingOffsetSeconds;
  const std::time_t as_time_t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&as_time_t, &parts) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

bool is_build_id(std::string_view text) {
  return text.size() == 14 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace tessel::backend
