/*
 * Answers the habit requests: each handler identifies the user, validates the input, calls the
 * store and returns numbers freshly computed by habit_progress or rate_month. The store's write
 * methods take a bare habit id and do not look at the owner, so a handler must pass the id through
 * require_habit before it writes. Refused input leaves as an ApiError, thrown before the write.
 * Days come from the injected clock through today(), and no request state is kept in the object.
 */
#include "backend/checkin/habit_routes.h"

#include <set>

#include "backend/checkin/checkin_messages.h"
#include "backend/checkin/request_values.h"
#include "backend/checkin/text_fields.h"
#include "backend/checkin/text_rules.h"
#include "backend/server/api_error.h"
#include "backend/server/json_body.h"
#include "backend/server/respond.h"
#include "backend/util/iso_time.h"

namespace tessel::backend::checkin {

namespace {

using nlohmann::json;

constexpr const char* kDefaultColor = "#1677ff";
// The CHECK on the target column holds the same limits, so both have to change together. The lower
// limit also matters to the statistics, which divide by the target and stop counting a streak at
// the first empty range.
constexpr int kMinTarget = 1;
constexpr int kMaxTarget = 999;

constexpr TextRule kNameRule{kMessageNameMissing, kMessageNameTooLong, kMessageNameInvalid, 20};
constexpr TextRule kNoteRule{"", kMessageNoteTooLong, kMessageNoteInvalid, 200};
constexpr FieldMessages kPeriodField{kMessagePeriodInvalid, kMessagePeriodInvalid};
constexpr FieldMessages kColorField{kMessageColorInvalid, kMessageColorInvalid};
constexpr FieldMessages kTargetField{kMessageTargetInvalid, kMessageTargetInvalid};
constexpr FieldMessages kDateField{kMessageBadDate, kMessageBadDate};

// Reduces the stored instants to Shanghai days, since the statistics compare whole days. An active
// habit keeps an empty archived day.
HabitRule rule_of(const Habit& habit) {
  HabitRule rule{habit.period, habit.target, shanghai_day(from_unix_ms(habit.created_at_ms)), std::nullopt};
  if (habit.archived_at_ms) rule.archived = shanghai_day(from_unix_ms(*habit.archived_at_ms));
  return rule;
}

// The members a create or update may carry; each one present is checked.
HabitChanges read_changes(const json& body) {
  // A member left out of the body stays nullopt. create() fills it with a default, while update()
  // leaves the column as it is.
  HabitChanges changes;
  changes.name = optional_text(body, "name", kNameRule);
  // An empty name has to be refused here: create() only asks whether a name was given, and the NOT
  // NULL column would accept an empty string.
  if (changes.name && changes.name->empty()) throw ApiError::bad_request(kMessageNameMissing);
  if (const auto period = optional_string(body, "period", kPeriodField, 16)) {
    changes.period = parse_period(*period);
    if (!changes.period) throw ApiError::bad_request(kMessagePeriodInvalid);
  }
  if (const auto target = optional_integer(body, "target", kTargetField)) {
    // Tested before the cast, so the value is known to fit an int.
    if (*target < kMinTarget || *target > kMaxTarget) throw ApiError::bad_request(kMessageTargetInvalid);
    changes.target = static_cast<int>(*target);
  }
  if (const auto color = optional_string(body, "color", kColorField, 16)) {
    if (!is_hex_colour(*color)) throw ApiError::bad_request(kMessageColorInvalid);
    // Gives each colour one stored spelling: "#1677FF" becomes "#1677ff".
    changes.color = to_lower_ascii(*color);
  }
  changes.note = optional_text(body, "note", kNoteRule);
  return changes;
}

std::vector<std::int64_t> read_ids(const json& body) {
  const auto found = body.find("ids");
  // An empty array passes, and the reorder then changes nothing.
  if (found == body.end() || !found->is_array() || found->size() > kMaxReorderIds) {
    throw ApiError::bad_request(kMessageIdsInvalid);
  }
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  for (const json& value : *found) {
    // A number written as 3.0 is refused too, since the JSON parser holds it as a float.
    if (!value.is_number_integer()) throw ApiError::bad_request(kMessageIdsInvalid);
    const std::int64_t id = value.get<std::int64_t>();
    // A repeated id would be given two positions and keep the later one: [5, 7, 5] would leave 5
    // at position 2 and nothing at 0.
    if (!seen.insert(id).second) throw ApiError::bad_request(kMessageIdsInvalid);
    ids.push_back(id);
  }
  return ids;
}

}  // namespace

json habit_json(const Habit& habit, const CheckCounts& counts, Day date) {
  // `counts` must hold the habit's whole history, not just the current period, because the streak
  // walks back through earlier ranges.
  const HabitProgress progress = habit_progress(rule_of(habit), counts, date);
  // Member by member: a braced list copies every value once more, which
  // doubled the cost of a day's answer.
  json item = json::object();
  item["id"] = habit.id;
  item["name"] = habit.name;
  item["period"] = period_key(habit.period);
  item["periodLabel"] = period_label(habit.period);
  item["target"] = habit.target;
  item["done"] = progress.done;
  item["remaining"] = progress.remaining;
  item["percent"] = progress.percent;
  item["completed"] = progress.completed;
  item["over"] = progress.over;
  item["countOnDate"] = progress.count_on_date;
  item["expectedPerDay"] = progress.expected_per_day;
  item["dayDone"] = progress.day_done;
  item["streak"] = progress.streak;
  item["color"] = habit.color;
  item["note"] = habit.note;
  item["sortOrder"] = habit.sort_order;
  item["createdAt"] = format_iso_utc(habit.created_at_ms);
  return item;
}

Habit HabitRoutes::require_habit(const std::string& user_id, std::int64_t id, bool allow_archived) {
  std::optional<Habit> habit = habits_.find(user_id, id);
  // An unknown id, another user's habit and an archived one get the same answer, so the reply does
  // not tell which it was. Only remove() passes allow_archived.
  if (!habit || (habit->archived_at_ms && !allow_archived)) throw ApiError::not_found(kMessageHabitNotFound);
  return *habit;
}

json HabitRoutes::day_detail(const std::string& user_id, Day date, bool with_can_check) {
  // Read once, so "today" and "isFuture" in one answer agree even when midnight passes meanwhile.
  const Day now = today();
  const bool is_future = date > now;
  json items = json::array();
  int completed = 0;
  // Habits archived by now are left out whatever `date` is, unlike in calendar().
  for (const HabitWithChecks& habit : habits_.list_with_checks(user_id, false)) {
    json item = habit_json(habit.habit, habit.counts, date);
    // Taken from the finished record, which saves computing the progress a second time.
    if (item["completed"].get<bool>()) ++completed;
    if (with_can_check) item["canCheck"] = !is_future;
    items.push_back(std::move(item));
  }
  // The order of members matters: a braced list is evaluated left to right, so "total" reads the
  // size before `items` is moved away.
  return json{{"today", format_day(now)},
              {"date", format_day(date)},
              {"isFuture", is_future},
              {"summary", {{"total", items.size()}, {"done", completed}}},
              {"items", std::move(items)}};
}

json HabitRoutes::calendar(const std::string& user_id, Day month) {
  const Day now = today();
  std::vector<HabitHistory> histories;
  // Archived habits are included because they still count on the days before they were archived;
  // counts_on_day() decides that for each day. The loop variable is not const so that the counts
  // can be moved out instead of copied.
  for (HabitWithChecks& habit : habits_.list_with_checks(user_id, true)) {
    histories.push_back({rule_of(habit.habit), std::move(habit.counts)});
  }
  const MonthRating rating = rate_month(histories, month, now);
  json days = json::array();
  for (const auto& [day, status] : rating.days) {
    days.push_back({{"date", format_day(day)},
                    {"status", day_status_key(status)},
                    {"isToday", day == now},
                    {"isFuture", day > now}});
  }
  return json{
      {"month", format_month(month)}, {"today", format_day(now)}, {"days", std::move(days)}, {"rate", rating.rate}};
}

void HabitRoutes::create(const Request& req, Response& res) {
  const User user = auth_.require_user(req);
  const HabitChanges changes = read_changes(parse_json_object(req.body));
  // read_changes() lets a missing name through because an update may omit it, so the requirement
  // is enforced here.
  if (!changes.name) throw ApiError::bad_request(kMessageNameMissing);
  Habit fields;
  fields.name = *changes.name;
  // A body with just a name gives a daily habit with a target of 1.
  fields.period = changes.period.value_or(Period::day);
  fields.target = changes.target.value_or(kMinTarget);
  fields.color = changes.color.value_or(kDefaultColor);
  fields.note = changes.note.value_or("");
  // An empty result means the user already has kMaxActiveHabits active habits. Archived ones do
  // not use up the limit.
  const std::optional<Habit> habit = habits_.create(user.id, fields, kMaxActiveHabits);
  if (!habit) throw ApiError::bad_request(kMessageTooManyHabits);
  // A habit just created has no checks, so empty counts are right without a query.
  respond_json(res, {{"item", habit_json(*habit, {}, today())}}, 201);
}

void HabitRoutes::update(const Request& req, Response& res) {
  const User user = auth_.require_user(req);
  const Habit habit = require_habit(user.id, path_id(req, 1, kMessageHabitNotFound));
  habits_.update(habit.id, read_changes(parse_json_object(req.body)));
  // Read again because `habit` still holds the values from before the change, and the answer must
  // show the stored ones.
  const Habit updated = require_habit(user.id, habit.id);
  respond_json(res, {{"item", habit_json(updated, habits_.check_counts_of(habit.id), today())}});
}

void HabitRoutes::remove(const Request& req, Response& res) {
  const User user = auth_.require_user(req);
  // Archived habits are accepted so that they can still be deleted for good. Archiving one again
  // keeps its first archive time.
  const Habit habit = require_habit(user.id, path_id(req, 1, kMessageHabitNotFound), true);
  // Just the exact value "1" deletes; an absent value or "true" archives.
  const bool hard = req.get_param_value("hard") == "1";
  if (hard) {
    habits_.remove(habit.id);
  } else {
    habits_.archive(habit.id);
  }
  respond_json(res, {{"ok", true}});
}

void HabitRoutes::reorder(const Request& req, Response& res) {
  const User user = auth_.require_user(req);
  const std::vector<std::int64_t> ids = read_ids(parse_json_object(req.body));
  // Every id is checked before the first write, so one unknown, archived or foreign id refuses the
  // request and leaves the order untouched.
  for (const std::int64_t id : ids) require_habit(user.id, id);
  habits_.reorder(ids);
  respond_json(res, {{"ok", true}});
}

void HabitRoutes::check(const Request& req, Response& res) {
  const User user = auth_.require_user(req);
  const Habit habit = require_habit(user.id, path_id(req, 1, kMessageHabitNotFound));
  const json body = parse_json_object(req.body);
  Day date = today();
  // An absent or empty date means today.
  if (const auto text = optional_string(body, "date", kDateField, 16); text && !text->empty()) {
    const auto parsed = parse_day(*text);
    if (!parsed) throw ApiError::bad_request(kMessageBadDate);
    date = *parsed;
  }
  const std::string note = optional_text(body, "note", kNoteRule).value_or("");
  // Past days are accepted, which allows a check to be filled in later.
  if (date > today()) throw ApiError::bad_request(kMessageFutureCheck);
  if (!habits_.add_check(habit.id, date, note, kMaxChecksPerDay)) throw ApiError::bad_request(kMessageTooManyChecks);
  // The numbers describe the checked day, which may lie before today. The habit read earlier is
  // still good, as add_check() writes only to the checks table, but the counts have to be fetched
  // after the insert.
  respond_json(res, {{"item", habit_json(habit, habits_.check_counts_of(habit.id), date)}});
}

void HabitRoutes::uncheck(const Request& req, Response& res) {
  const User user = auth_.require_user(req);
  const Habit habit = require_habit(user.id, path_id(req, 1, kMessageHabitNotFound));
  const Day date = query_day(req, "date", today());
  // Takes back one check, the latest recorded for that day; false means the day had none.
  if (!habits_.remove_check(habit.id, date)) throw ApiError::bad_request(kMessageNothingToUndo);
  respond_json(res, {{"item", habit_json(habit, habits_.check_counts_of(habit.id), date)}});
}

void HabitRoutes::register_on(HttpServer& server) {
  using Req = const Request&;
  using Res = Response&;
  server.get("/api/checkin/habits", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    respond_json(res, day_detail(user.id, query_day(req, "date", today()), false));
  });
  server.get("/api/checkin/day", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    respond_json(res, day_detail(user.id, query_day(req, "date", today()), true));
  });
  server.get("/api/checkin/calendar", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    // The default may be any day of the month, since rate_month() finds the month's first and last
    // day itself.
    respond_json(res, calendar(user.id, query_month(req, "month", today())));
  });
  server.post("/api/checkin/habits", [this](Req req, Res res) { create(req, res); });
  // Before the {id} routes, which would otherwise take "reorder" for an id.
  server.post("/api/checkin/habits/reorder", [this](Req req, Res res) { reorder(req, res); });
  // The group in parentheses is the value path_id() reads as number 1, and it cannot run past a
  // slash into "/check".
  server.put("/api/checkin/habits/([^/]+)", [this](Req req, Res res) { update(req, res); });
  server.del("/api/checkin/habits/([^/]+)", [this](Req req, Res res) { remove(req, res); });
  server.post("/api/checkin/habits/([^/]+)/check", [this](Req req, Res res) { check(req, res); });
  server.del("/api/checkin/habits/([^/]+)/check", [this](Req req, Res res) { uncheck(req, res); });
}

}  // namespace tessel::backend::checkin
