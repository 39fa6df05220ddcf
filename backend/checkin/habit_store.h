// Habits and their checks in SQLite. Every call is scoped to one user: a
// habit of another user is simply not found.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/checkin/dates.h"
#include "backend/checkin/habit_stats.h"
#include "backend/store/database.h"
#include "backend/store/migrations.h"
#include "backend/util/clock.h"

namespace tessel::backend::checkin {

struct Habit {
  std::int64_t id = 0;
  std::string name;
  Period period = Period::day;
  int target = 1;
  std::string color;
  std::string note;
  std::int64_t sort_order = 0;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> archived_at_ms;
};

struct HabitWithChecks {
  Habit habit;
  CheckCounts counts;
};

// Members left empty stay as they are.
struct HabitChanges {
  std::optional<std::string> name;
  std::optional<Period> period;
  std::optional<int> target;
  std::optional<std::string> color;
  std::optional<std::string> note;
};

std::vector<Migration> habit_migrations();

class HabitStore {
 public:
  HabitStore(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Ordered by sortOrder, then id.
  std::vector<Habit> list(const std::string& user_id, bool include_archived);
  // Archived habits included.
  std::optional<Habit> find(const std::string& user_id, std::int64_t id);

  // New habits go after the user's last one. Nothing when the user already
  // has `max_active` active habits (checked and written in one step).
  std::optional<Habit> create(const std::string& user_id, const Habit& fields, std::int64_t max_active);
  void update(std::int64_t id, const HabitChanges& changes);
  void archive(std::int64_t id);
  void remove(std::int64_t id);
  // Gives the listed habits sortOrder 0, 1, 2 … in the order given.
  void reorder(const std::vector<std::int64_t>& ids);

  // list() with each habit's checks per day, read from one snapshot.
  std::vector<HabitWithChecks> list_with_checks(const std::string& user_id, bool include_archived);
  CheckCounts check_counts_of(std::int64_t habit_id);

  // False when the habit already has `max_per_day` checks on `day`
  // (checked and written in one step).
  bool add_check(std::int64_t habit_id, Day day, const std::string& note, int max_per_day);
  // Removes the latest check made on `day`; false when there is none.
  bool remove_check(std::int64_t habit_id, Day day);

 private:
  Database& db_;
  const Clock& clock_;
};

}  // namespace tessel::backend::checkin
