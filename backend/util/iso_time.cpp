/*
 * Splits Unix milliseconds into seconds and a 0 to 999 remainder, then prints the UTC calendar
 * fields; a time gmtime_r cannot represent gives an empty string.
 */
#include "backend/util/iso_time.h"

#include <cstdio>
#include <ctime>

namespace tessel::backend {

std::string format_iso_utc(std::int64_t unix_ms) {
  // Floor division so times before 1970 keep a positive millisecond part.
  std::int64_t seconds = unix_ms / 1000;
  std::int64_t millis = unix_ms % 1000;
  // For -1 the division gives 0 and -1, corrected to second -1 and 999:
  // "1969-12-31T23:59:59.999Z".
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const std::time_t as_time_t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&as_time_t, &parts) == nullptr) return {};
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
  return text;
}

}  // namespace tessel::backend
