// Calendar days of the check-in area, counted in Asia/Shanghai, and the four
// habit periods. Shanghai has kept UTC+08:00 without daylight saving since
// 1991, so a fixed offset gives the zone's days for every date the app sees.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "backend/util/clock.h"

namespace tessel::backend::checkin {

using Day = std::chrono::sys_days;

inline constexpr std::chrono::hours kShanghaiOffset{8};

// The Shanghai calendar day of an instant.
Day shanghai_day(TimePoint instant);

// "YYYY-MM-DD" of a real date (years 1000..9999), else nothing.
std::optional<Day> parse_day(std::string_view text);
std::string format_day(Day day);

// "YYYY-MM" (years 1000..9999) → the 1st of that month, else nothing.
std::optional<Day> parse_month(std::string_view text);
std::string format_month(Day day);

enum class Period { day, week, month, year };

std::optional<Period> parse_period(std::string_view key);
const char* period_key(Period period);
// "每天", "每周", "每月", "每年".
const char* period_label(Period period);

// First and last day of a period range, both included.
struct DayRange {
  Day first;
  Day last;

  int length() const { return static_cast<int>((last - first).count()) + 1; }
  bool contains(Day day) const { return first <= day && day <= last; }
};

// The range of `period` that contains `day`: the day itself; Monday to
// Sunday; the 1st to the last of the month; 1 January to 31 December.
DayRange period_range(Period period, Day day);

// The range right before `range` (same period).
DayRange previous_range(Period period, const DayRange& range);

// The 1st to the last day of the month that contains `day`.
DayRange month_range(Day day);

}  // namespace tessel::backend::checkin
