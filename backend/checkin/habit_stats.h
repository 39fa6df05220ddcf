// The numbers of a habit and of the calendar, computed from its checks.
// Pure functions of the habit's rule, its checks per day and the dates.
//
// Definitions (the client shows them unchanged):
//
// - done: checks inside the period range that contains the asked date,
//   whole range included (later days of the same week count too).
// - expectedPerDay: the pace for the asked day. For a daily habit its
//   target. For the other periods, the checks still missing before that day
//   spread over the days left in the range (that day included), rounded up:
//   ceil(max(0, target − checks from the range's first day to the day
//   before) / days from the day to the range's last day). A weekly habit of
//   3 on a Monday with nothing done expects 1; once the target is reached
//   earlier in the range it expects 0.
// - dayDone: countOnDate >= expectedPerDay.
// - streak: completed ranges in a row (checks >= target), ending with the
//   range of the asked date when that one is completed, else with the one
//   before it; 0 when that one is not completed either.
// - A habit counts on day D when it existed on D (created on or before D, or
//   it has a check on D, which a back-filled check can give) and was not
//   archived before D, nor on D without a check that day.
// - A counting habit is due on D when it expects a check that day or has one;
//   it meets D when its checks on D reach its expectedPerDay.
// - Calendar status of D: `empty` when no counting habit has a check on D
//   (always for future days); `partial` when some are checked but not every
//   due habit meets D; `over` when every due habit meets D and at least one
//   has more checks on D than expected; otherwise `full`.
// - Month rate: due habit-days that were met over all due habit-days, on
//   the month's days up to today; 0 when nothing was due.
// - Day summary: `total` habits shown for the date, `done` those completed
//   for their period (the cards shown as completed).
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "backend/checkin/dates.h"

namespace tessel::backend::checkin {

// Number of checks per day of one habit.
using CheckCounts = std::map<Day, int>;

struct HabitRule {
  Period period = Period::day;
  int target = 1;
  Day created{};
  std::optional<Day> archived;  // the day it was archived, if it is
};

struct HabitProgress {
  int done = 0;
  int remaining = 0;
  double percent = 0;
  bool completed = false;
  int over = 0;
  int count_on_date = 0;
  int expected_per_day = 0;
  bool day_done = false;
  int streak = 0;
};

int count_in(const CheckCounts& counts, const DayRange& range);
int count_on(const CheckCounts& counts, Day day);
int expected_per_day(const HabitRule& rule, const CheckCounts& counts, Day day);
int streak(const HabitRule& rule, const CheckCounts& counts, Day day);
HabitProgress habit_progress(const HabitRule& rule, const CheckCounts& counts, Day day);

// Whether the habit counts on `day` for the calendar.
bool counts_on_day(const HabitRule& rule, const CheckCounts& counts, Day day);

enum class DayStatus { empty, partial, full, over };
const char* day_status_key(DayStatus status);

struct HabitHistory {
  HabitRule rule;
  CheckCounts counts;
};

struct DayRating {
  DayStatus status = DayStatus::empty;
  int due = 0;  // habits due that day
  int met = 0;  // due habits that met the day
};

DayRating rate_day(const std::vector<HabitHistory>& habits, Day day, Day today);

struct MonthRating {
  std::vector<std::pair<Day, DayStatus>> days;  // every day of the month, in order
  double rate = 0;
};

MonthRating rate_month(const std::vector<HabitHistory>& habits, Day any_day_of_month, Day today);

}  // namespace tessel::backend::checkin
