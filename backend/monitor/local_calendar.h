// Hours, days and months in the backend machine's own time zone, which is
// where the simulated sensors stand.
#pragma once

#include <cstdint>
#include <string>

namespace tessel::backend::monitor {

inline constexpr std::int64_t kHourMs = 3'600'000;

struct LocalParts {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
};

LocalParts local_parts(std::int64_t unix_ms);
// The instant a local date-time begins; fields may overflow (day 32 is the
// next month's first), as with mktime.
std::int64_t local_instant(int year, int month, int day, int hour);

std::int64_t floor_hour(std::int64_t unix_ms);
std::int64_t local_day_start(std::int64_t unix_ms);
// "2026-03-05" for a local day.
std::string local_day_text(std::int64_t unix_ms);
// Days since 1970-01-01 of the local date; a stable number for rules that
// repeat by day.
std::int64_t local_day_serial(std::int64_t unix_ms);

}  // namespace tessel::backend::monitor
