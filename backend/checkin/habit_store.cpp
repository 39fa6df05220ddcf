/*
 * Stores habits and their checks in SQLite and reads them back as Habit values and per-day counts.
 * Reads go through db_.read() and writes through db_.lock(). Days are kept as YYYY-MM-DD text and
 * instants as Unix milliseconds, so rows have to pass through format_day, parse_day and the
 * helpers below. Only the list, find and create methods know the user; the others act on a bare
 * habit id, so the caller must have looked the habit up with find() first.
 */
#include "backend/checkin/habit_store.h"

namespace tessel::backend::checkin {

namespace {

// The period names must match period_key(), or an insert fails the CHECK. AUTOINCREMENT keeps the
// id of a deleted habit from being used again. Each check is its own row and the index on habit
// and day is not unique, so a day can hold several.
constexpr const char* kHabitTables = R"sql(
CREATE TABLE checkin_habits (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  period TEXT NOT NULL CHECK (period IN ('day', 'week', 'month', 'year')),
  target INTEGER NOT NULL CHECK (target BETWEEN 1 AND 999),
  color TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  archived_at INTEGER
);
CREATE INDEX checkin_habits_user ON checkin_habits (user_id, sort_order, id);
CREATE TABLE checkin_checks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  habit_id INTEGER NOT NULL REFERENCES checkin_habits (id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX checkin_checks_habit_day ON checkin_checks (habit_id, day);
)sql";

// The columns read_habit() expects, in its order.
constexpr const char* kSelectHabits =
    "SELECT id, name, period, target, color, note, sort_order, created_at, archived_at FROM checkin_habits ";
// The id settles equal sort_order values, which keeps the order stable between calls.
const std::string kListActive =
    std::string(kSelectHabits) + "WHERE user_id = ? AND archived_at IS NULL ORDER BY sort_order, id";
const std::string kListAll = std::string(kSelectHabits) + "WHERE user_id = ? ORDER BY sort_order, id";
// Asking for both values makes another user's habit look the same as one that does not exist.
const std::string kFindOne = std::string(kSelectHabits) + "WHERE id = ? AND user_id = ?";

Habit read_habit(const Statement& row) {
  Habit habit;
  habit.id = row.column_int(0);
  habit.name = row.column_text(1);
  // The CHECK on the column admits just the four known names, so the fallback only satisfies the
  // optional.
  habit.period = parse_period(row.column_text(2)).value_or(Period::day);
  habit.target = static_cast<int>(row.column_int(3));
  habit.color = row.column_text(4);
  habit.note = row.column_text(5);
  habit.sort_order = row.column_int(6);
  habit.created_at_ms = row.column_int(7);
  // A null must stay an empty optional, because callers take a set value as "archived".
  if (!row.is_null(8)) habit.archived_at_ms = row.column_int(8);
  return habit;
}

void add_count(CheckCounts& counts, std::string_view day_text, std::int64_t count) {
  // Days are written by this module only; skip anything unreadable.
  const auto day = parse_day(day_text);
  if (!day) return;
  // A day later than the last one is appended with a hint, which spares the search through the
  // map. A day out of order or seen before takes the other branch, where the count is added to
  // what is there, starting from 0.
  if (counts.empty() || std::prev(counts.end())->first < *day) {
    counts.emplace_hint(counts.end(), *day, static_cast<int>(count));
  } else {
    counts[*day] += static_cast<int>(count);
  }
}

std::vector<Habit> list_habits(Connection& connection, const std::string& user_id, bool include_archived) {
  Statement query = connection.prepare(include_archived ? kListAll : kListActive);
  query.bind(1, user_id);
  std::vector<Habit> habits;
  while (query.step()) habits.push_back(read_habit(query));
  return habits;
}

// Grouping gives a row only for days that have a check, so the map holds no zero counts.
constexpr const char* kCountChecks = "SELECT day, COUNT(*) FROM checkin_checks WHERE habit_id = ? GROUP BY day";

// In day order straight from the (habit_id, day) index: each day lands at
// the end of the map. Leaves `query` (kCountChecks) ready for the next habit.
CheckCounts read_check_counts(Statement& query, std::int64_t habit_id) {
  query.bind(1, habit_id);
  CheckCounts counts;
  while (query.step()) add_count(counts, query.column_view(0), query.column_int(1));
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
  // habit's id could not be bound without this.
  query.reset();
  return counts;
}

}  // namespace

std::vector<Migration> habit_migrations() { return {{"checkin/001_habits", kHabitTables}}; }

std::vector<Habit> HabitStore::list(const std::string& user_id, bool include_archived) {
  auto session = db_.read();
  return list_habits(*session, user_id, include_archived);
}

std::vector<HabitWithChecks> HabitStore::list_with_checks(const std::string& user_id, bool include_archived) {
  auto session = db_.read();
  // The habits and their counts are read inside one snapshot, the habits first because their ids
  // drive the count query.
  return session->snapshot([&] {
    std::vector<Habit> listed = list_habits(*session, user_id, include_archived);
    std::vector<HabitWithChecks> habits;
    habits.reserve(listed.size());
    // Prepared once and run again for each habit, which saves parsing the same SQL up to once per
    // habit.
    Statement count_checks = session->prepare(kCountChecks);
    for (Habit& habit : listed) {
      CheckCounts counts = read_check_counts(count_checks, habit.id);
      // The habit is moved only after its id was used for the counts.
      habits.push_back({std::move(habit), std::move(counts)});
    }
    return habits;
  });
}

std::optional<Habit> HabitStore::find(const std::string& user_id, std::int64_t id) {
  auto session = db_.read();
  Statement query = session->prepare(kFindOne);
  query.bind(1, id).bind(2, user_id);
  // Archived habits are found too; the caller decides by archived_at_ms whether to accept them.
  if (!query.step()) return std::nullopt;
  return read_habit(query);
}

std::optional<Habit> HabitStore::create(const std::string& user_id, const Habit& fields, std::int64_t max_active) {
  // One reading serves created_at, updated_at and the returned habit, so the answer equals the
  // stored row.
  const std::int64_t now = to_unix_ms(clock_.now());
  auto session = db_.lock();
  // One conditional statement, so concurrent creations cannot pass the cap.
  Statement insert = session->prepare(
      "INSERT INTO checkin_habits (user_id, name, period, target, color, note, sort_order, created_at, "
      "updated_at) SELECT ?1, ?2, ?3, ?4, ?5, ?6, "
      "(SELECT COALESCE(MAX(sort_order) + 1, 0) FROM checkin_habits WHERE user_id = ?1), ?7, ?7 "
      "WHERE (SELECT COUNT(*) FROM checkin_habits WHERE user_id = ?1 AND archived_at IS NULL) < ?8 "
      "RETURNING id, sort_order");
  // ?1 and ?7 occur several times in the statement but are bound once. The new habit goes to the
  // end: with a highest sort_order of 4 it gets 5, and a user's first habit gets 0, as MAX over no
  // rows is null. Archived habits count for the position but not for the limit.
  insert.bind(1, user_id)
      .bind(2, fields.name)
      .bind(3, period_key(fields.period))
      .bind(4, static_cast<std::int64_t>(fields.target))
      .bind(5, fields.color)
      .bind(6, fields.note)
      .bind(7, now)
      .bind(8, max_active);
  // At the limit the SELECT yields no row, so nothing is inserted and RETURNING has nothing to
  // give.
  if (!insert.step()) return std::nullopt;
  Habit habit = fields;
  habit.id = insert.column_int(0);
  habit.sort_order = insert.column_int(1);
  habit.created_at_ms = now;
  // The insert leaves archived_at null, so a value the caller may have set in `fields` must not
  // survive in the result.
  habit.archived_at_ms.reset();
  return habit;
}

void HabitStore::update(std::int64_t id, const HabitChanges& changes) {
  const std::int64_t now = to_unix_ms(clock_.now());
  auto session = db_.lock();
  // A column name cannot be bound as a parameter, so it is joined into the SQL. It must stay one
  // of the literals passed below and not come from a request; the value itself is bound.
  const auto set_text = [&](const char* column, const std::optional<std::string>& value) {
    if (!value) return;
    session->prepare(std::string("UPDATE checkin_habits SET ") + column + " = ?, updated_at = ? WHERE id = ?")
        .bind(1, *value)
        .bind(2, now)
        .bind(3, id)
        .run();
  };
  // One transaction, so a failure midway does not leave some members changed. With no member set,
  // no statement runs and updated_at stays as it was.
  session->transaction([&] {
    set_text("name", changes.name);
    set_text("color", changes.color);
    set_text("note", changes.note);
    if (changes.period) set_text("period", std::string(period_key(*changes.period)));
    if (changes.target) {
      session->prepare("UPDATE checkin_habits SET target = ?, updated_at = ? WHERE id = ?")
          .bind(1, static_cast<std::int64_t>(*changes.target))
          .bind(2, now)
          .bind(3, id)
          .run();
    }
  });
}

void HabitStore::archive(std::int64_t id) {
  const std::int64_t now = to_unix_ms(clock_.now());
  auto session = db_.lock();
  // COALESCE keeps the first archive time when the habit is archived again. A later one would make
  // the calendar count the habit on days after it was put away.
  session->prepare("UPDATE checkin_habits SET archived_at = COALESCE(archived_at, ?), updated_at = ? WHERE id = ?")
      .bind(1, now)
      .bind(2, now)
      .bind(3, id)
      .run();
}

void HabitStore::remove(std::int64_t id) {
  auto session = db_.lock();
  // The checks reference the habit with ON DELETE CASCADE, so they are not deleted separately
  // here.
  session->prepare("DELETE FROM checkin_habits WHERE id = ?").bind(1, id).run();
}

void HabitStore::reorder(const std::vector<std::int64_t>& ids) {
  const std::int64_t now = to_unix_ms(clock_.now());
  auto session = db_.lock();
  session->transaction([&] {
    // Positions run from 0 in the order given. Habits not in `ids` keep their old number and may
    // share one with a listed habit; the id then decides.
    std::int64_t position = 0;
    for (const std::int64_t id : ids) {
      session->prepare("UPDATE checkin_habits SET sort_order = ?, updated_at = ? WHERE id = ?")
          .bind(1, position++)
          .bind(2, now)
          .bind(3, id)
          .run();
    }
  });
}

// A habit without checks gives an empty map, the same as an unknown id.
CheckCounts HabitStore::check_counts_of(std::int64_t habit_id) {
  auto session = db_.read();
  Statement query = session->prepare(kCountChecks);
  return read_check_counts(query, habit_id);
}

bool HabitStore::add_check(std::int64_t habit_id, Day day, const std::string& note, int max_per_day) {
  auto session = db_.lock();
  // Counting and inserting in one statement leaves no gap in which another check could slip past
  // the limit. With a limit of 999, the 999th check finds 998 rows and is stored, and the next one
  // inserts nothing.
  session
      ->prepare(
          "INSERT INTO checkin_checks (habit_id, day, note, created_at) SELECT ?1, ?2, ?3, ?4 "
          "WHERE (SELECT COUNT(*) FROM checkin_checks WHERE habit_id = ?1 AND day = ?2) < ?5")
      .bind(1, habit_id)
      .bind(2, format_day(day))
      .bind(3, note)
      .bind(4, to_unix_ms(clock_.now()))
      .bind(5, static_cast<std::int64_t>(max_per_day))
      .run();
  // Read while the session is still held, so the number belongs to the insert above and not to
  // another write.
  return session->changes() > 0;
}

bool HabitStore::remove_check(std::int64_t habit_id, Day day) {
  auto session = db_.lock();
  // Deletes a single row, the one recorded last; the id decides between checks of the same
  // millisecond. On a day without checks the inner query gives null, which equals no id, so no row
  // is deleted and the result is false.
  session
      ->prepare(
          "DELETE FROM checkin_checks WHERE id = (SELECT id FROM checkin_checks WHERE habit_id = ? AND day = "
          "? "
          "ORDER BY created_at DESC, id DESC LIMIT 1)")
      .bind(1, habit_id)
      .bind(2, format_day(day))
      .run();
  return session->changes() > 0;
}

}  // namespace tessel::backend::checkin
