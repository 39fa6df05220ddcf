/*
 * Turns text into calendar days and back, and cuts the calendar into the ranges that habits are
 * measured over. Parsing is strict: length, dashes and digits are checked before a date is built,
 * and a mismatch gives nullopt, not a corrected date. shanghai_day is the one place where the zone
 * offset is applied; the other functions do plain day arithmetic on its result, so an instant must
 * pass through it first.
 */
#include "backend/checkin/dates.h"

#include <cstdio>

namespace tessel::backend::checkin {

namespace {

using namespace std::chrono;

constexpr int kMinYear = 1000;
constexpr int kMaxYear = 9999;

// A run of exactly `digits` ASCII digits.
std::optional<int> fixed_number(std::string_view text, std::size_t digits) {
  // The callers ask for two or four digits, so the sum below stays under 10000 and cannot
  // overflow. "07" gives 7.
  if (text.size() != digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<year_month> parse_year_month(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  const auto y = fixed_number(text.substr(0, 4), 4);
  const auto m = fixed_number(text.substr(5, 2), 2);
  if (!y || !m || *y < kMinYear || *y > kMaxYear || *m < 1 || *m > 12) return std::nullopt;
  return year{*y} / month{static_cast<unsigned>(*m)};
}

}  // namespace

// The offset is added before rounding down: 17:30 UTC on 1 January becomes 01:30 on the 2nd, so
// the result is 2 January.
Day shanghai_day(TimePoint instant) { return floor<days>(instant + kShanghaiOffset); }

std::optional<Day> parse_day(std::string_view text) {
  if (text.size() != 10 || text[7] != '-') return std::nullopt;
  const auto ym = parse_year_month(text.substr(0, 7));
  const auto d = fixed_number(text.substr(8, 2), 2);
  if (!ym || !d) return std::nullopt;
  const year_month_day date = *ym / day{static_cast<unsigned>(*d)};
  // Converting 2023-02-29 without this test would roll it over to 1 March.
  if (!date.ok()) return std::nullopt;
  return Day{date};
}

std::string format_day(Day value) {
  const year_month_day date{value};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

std::optional<Day> parse_month(std::string_view text) {
  const auto ym = parse_year_month(text);
  if (!ym) return std::nullopt;
  return Day{*ym / day{1}};
}

// Relies on the four-digit year: "2024-03-15" is cut to "2024-03".
std::string format_month(Day value) { return format_day(value).substr(0, 7); }

std::optional<Period> parse_period(std::string_view key) {
  if (key == "day") return Period::day;
  if (key == "week") return Period::week;
  if (key == "month") return Period::month;
  if (key == "year") return Period::year;
  return std::nullopt;
}

const char* period_key(Period period) {
  switch (period) {
    case Period::day: return "day";
    case Period::week: return "week";
    case Period::month: return "month";
    case Period::year: return "year";
  }
  return "day";
}

const char* period_label(Period period) {
  switch (period) {
    case Period::day: return "每天";
    case Period::week: return "每周";
    case Period::month: return "每月";
    case Period::year: return "每年";
  }
  return "每天";
}

DayRange month_range(Day value) {
  const year_month_day date{value};
  const year_month ym = date.year() / date.month();
  return {Day{ym / day{1}}, Day{ym / last}};
}

DayRange period_range(Period period, Day value) {
  switch (period) {
    case Period::day: return {value, value};
    case Period::week: {
      // Monday = 0 … Sunday = 6.
      const unsigned from_monday = (weekday{value}.c_encoding() + 6) % 7;
      // c_encoding() counts Sunday as 0, so Wednesday gives (3 + 6) % 7 = 2 days back and Sunday
      // gives 6, which keeps Sunday at the end of its week.
      const Day monday = value - days{from_monday};
      return {monday, monday + days{6}};
    }
    case Period::month: return month_range(value);
    case Period::year: {
      const year y = year_month_day{value}.year();
      return {Day{y / January / 1}, Day{y / December / 31}};
    }
  }
  return {value, value};
}

// The day before the first day lies in the preceding range whatever that range's length: from
// March 2024 it is 29 February, which gives 1 to 29 February.
DayRange previous_range(Period period, const DayRange& range) { return period_range(period, range.first - days{1}); }

}  // namespace tessel::backend::checkin
