/*
 * Converts between Unix milliseconds and the calendar of the process's time zone. Instants are
 * split by localtime_r and rebuilt by mktime, so the start of an hour or day follows the zone's
 * own rules. Day serials instead use pure date arithmetic and are untouched by clock changes.
 */
#include "backend/monitor/local_calendar.h"

#include <cstdio>
#include <ctime>

namespace tessel::backend::monitor {

namespace {

// Rounds down where C++ division rounds toward zero: -1 ms falls in second -1, not in second 0.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Civil date → days since 1970-01-01 (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant makes 1970-01-01 day 0: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080,
  // and 4 * 146097 + 135080 is 719468.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

LocalParts local_parts(std::int64_t unix_ms) {
  const std::time_t seconds = static_cast<std::time_t>(floor_div(unix_ms, 1000));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour};
}

std::int64_t local_instant(int year, int month, int day, int hour) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  // -1 lets mktime work out whether summer time applies on that date; a fixed value could shift
  // the result by an hour.
  parts.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&parts)) * 1000;
}

std::int64_t floor_hour(std::int64_t unix_ms) {
  // Every zone in use today is offset by whole hours or half hours; flooring
  // the UTC hour would misplace half-hour zones, so go through local time.
  const LocalParts parts = local_parts(unix_ms);
  return local_instant(parts.year, parts.month, parts.day, parts.hour);
}

std::int64_t local_day_start(std::int64_t unix_ms) {
  const LocalParts parts = local_parts(unix_ms);
  return local_instant(parts.year, parts.month, parts.day, 0);
}

std::string local_day_text(std::int64_t unix_ms) {
  const LocalParts parts = local_parts(unix_ms);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
  return text;
}

std::int64_t local_day_serial(std::int64_t unix_ms) {
  const LocalParts parts = local_parts(unix_ms);
  return days_from_civil(parts.year, static_cast<unsigned>(parts.month), static_cast<unsigned>(parts.day));
}

}  // namespace tessel::backend::monitor
