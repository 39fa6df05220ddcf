/*
 * Derives a habit's progress and the calendar's ratings from a sorted map of checks per day. Sums
 * over the ranges of dates.h feed the progress numbers, and rate_month calls rate_day for each
 * day, which combines the pace and the day's checks across habits. The code relies on targets of
 * at least 1, for the division and for ending the streak.
 */
#include "backend/checkin/habit_stats.h"

#include <algorithm>

namespace tessel::backend::checkin {

namespace {
using std::chrono::days;
}

int count_in(const CheckCounts& counts, const DayRange& range) {
  int total = 0;
  // The map is sorted by day, so the walk starts at the first checked day in the range and stops
  // after its last. Days without checks have no entry.
  for (auto it = counts.lower_bound(range.first); it != counts.end() && it->first <= range.last; ++it) {
    total += it->second;
  }
  return total;
}

int count_on(const CheckCounts& counts, Day day) {
  const auto found = counts.find(day);
  return found == counts.end() ? 0 : found->second;
}

int expected_per_day(const HabitRule& rule, const CheckCounts& counts, Day day) {
  if (rule.period == Period::day) return rule.target;
  const DayRange range = period_range(rule.period, day);
  const int before = day > range.first ? count_in(counts, {range.first, day - days{1}}) : 0;
  const int missing = std::max(0, rule.target - before);
  const int days_left = static_cast<int>((range.last - day).count()) + 1;
  // Integer division rounded up. A weekly target of 5 with 2 checks before Saturday leaves 3 for
  // two days: (3 + 2 - 1) / 2 = 2. days_left is at least 1 because `day` lies inside the range.
  return (missing + days_left - 1) / days_left;
}

int streak(const HabitRule& rule, const CheckCounts& counts, Day day) {
  DayRange range = period_range(rule.period, day);
  // A current range still short of its target does not break the streak: after two full weeks, an
  // unfinished third gives 2.
  if (count_in(counts, range) < rule.target) range = previous_range(rule.period, range);
  int completed = 0;
  // Ends at the latest before the first check: an empty range is never
  // completed because targets are at least 1.
  while (count_in(counts, range) >= rule.target) {
    ++completed;
    range = previous_range(rule.period, range);
  }
  return completed;
}

HabitProgress habit_progress(const HabitRule& rule, const CheckCounts& counts, Day day) {
  HabitProgress progress;
  progress.done = count_in(counts, period_range(rule.period, day));
  progress.remaining = std::max(0, rule.target - progress.done);
  // The cast comes first to avoid integer division. With 5 checks for a target of 3 this is 1.0
  // and `over` is 2.
  progress.percent = std::min(1.0, static_cast<double>(progress.done) / rule.target);
  progress.completed = progress.done >= rule.target;
  progress.over = std::max(0, progress.done - rule.target);
  progress.count_on_date = count_on(counts, day);
  progress.expected_per_day = expected_per_day(rule, counts, day);
  progress.day_done = progress.count_on_date >= progress.expected_per_day;
  progress.streak = streak(rule, counts, day);
  return progress;
}

bool counts_on_day(const HabitRule& rule, const CheckCounts& counts, Day day) {
  const bool checked = count_on(counts, day) > 0;
  const bool existed = rule.created <= day || checked;
  // The archive day still counts when the habit was checked that day: those
  // checks were made while it was active.
  const bool archived_by_then = rule.archived && (*rule.archived < day || (*rule.archived == day && !checked));
  return existed && !archived_by_then;
}

const char* day_status_key(DayStatus status) {
  switch (status) {
    case DayStatus::empty: return "empty";
    case DayStatus::partial: return "partial";
    case DayStatus::full: return "full";
    case DayStatus::over: return "over";
  }
  return "empty";
}

DayRating rate_day(const std::vector<HabitHistory>& habits, Day day, Day today) {
  DayRating rating;
  int checked = 0;
  bool exceeded = false;
  for (const HabitHistory& habit : habits) {
    if (!counts_on_day(habit.rule, habit.counts, day)) continue;
    const int on_day = count_on(habit.counts, day);
    const int expected = expected_per_day(habit.rule, habit.counts, day);
    checked += on_day;
    // A habit that has already reached its target and was left alone today is not due, so it
    // cannot make the day partial.
    if (expected == 0 && on_day == 0) continue;
    ++rating.due;
    if (on_day >= expected) ++rating.met;
    if (on_day > expected) exceeded = true;
  }
  // Tested first, because a day with due habits but no check at all would otherwise come out as
  // partial.
  if (day > today || checked == 0) {
    rating.status = DayStatus::empty;
  } else if (rating.met < rating.due) {
    rating.status = DayStatus::partial;
  } else {
    rating.status = exceeded ? DayStatus::over : DayStatus::full;
  }
  return rating;
}

MonthRating rate_month(const std::vector<HabitHistory>& habits, Day any_day_of_month, Day today) {
  MonthRating month;
  const DayRange range = month_range(any_day_of_month);
  int due = 0;
  int met = 0;
  for (Day day = range.first; day <= range.last; day += days{1}) {
    const DayRating rating = rate_day(habits, day, today);
    month.days.emplace_back(day, rating.status);
    if (day <= today) {
      due += rating.due;
      met += rating.met;
    }
  }
  // Weighs each due habit equally over the month: 1 of 1 on one day and 1 of 3 on another give 2 /
  // 4 = 0.5, not the average of the two days.
  month.rate = due == 0 ? 0.0 : static_cast<double>(met) / due;
  return month;
}

}  // namespace tessel::backend::checkin
