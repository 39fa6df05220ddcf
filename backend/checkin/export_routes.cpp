/*
 * Builds one JSON document from a user's habits with their checks and checklists with their items,
 * and serves it on a GET route. Both halves work the same way: the parent rows are read first, a
 * map records where each parent id sits in the JSON array, and a second query hangs each child row
 * on its parent through that map. The parent query therefore has to be finished before the child
 * query starts.
 */
#include "backend/checkin/export_routes.h"

#include <map>

#include "backend/server/respond.h"
#include "backend/util/iso_time.h"

namespace tessel::backend::checkin {

namespace {

using nlohmann::json;

// Keeps an unset time as JSON null, such as archivedAt of an active habit; reading it as a number
// would turn it into a date.
json time_or_null(const Statement& row, int column) {
  return row.is_null(column) ? json(nullptr) : json(format_iso_utc(row.column_int(column)));
}

}  // namespace

json ExportRoutes::export_of(const std::string& user_id) {
  // One session: the habits and their checks are read as of one moment.
  auto session = db_.read();
  json habits = json::array();
  // Habit id to position in the array. Positions stay valid while the array grows, whereas
  // references to its elements could dangle after a push_back.
  std::map<std::int64_t, std::size_t> habit_index;
  Statement habit_rows = session->prepare(
      "SELECT id, name, period, target, color, note, sort_order, created_at, archived_at "
      "FROM checkin_habits WHERE user_id = ? ORDER BY id");
  habit_rows.bind(1, user_id);
  while (habit_rows.step()) {
    // The size before the push is the position the new habit is about to take: 0 for the first
    // row.
    habit_index[habit_rows.column_int(0)] = habits.size();
    habits.push_back({{"id", habit_rows.column_int(0)},
                      {"name", habit_rows.column_text(1)},
                      {"period", habit_rows.column_text(2)},
                      {"target", habit_rows.column_int(3)},
                      {"color", habit_rows.column_text(4)},
                      {"note", habit_rows.column_text(5)},
                      {"sortOrder", habit_rows.column_int(6)},
                      {"createdAt", time_or_null(habit_rows, 7)},
                      {"archivedAt", time_or_null(habit_rows, 8)},
                      {"checks", json::array()}});
  }
  // checkin_checks has no user column, so the join to the habit limits the rows to this user. Days
  // are stored as YYYY-MM-DD, so sorting the text sorts by date, and the id orders several checks
  // of one day.
  Statement check_rows = session->prepare(
      "SELECT c.habit_id, c.day, c.note, c.created_at FROM checkin_checks c "
      "JOIN checkin_habits h ON h.id = c.habit_id WHERE h.user_id = ? ORDER BY c.habit_id, c.day, c.id");
  check_rows.bind(1, user_id);
  while (check_rows.step()) {
    const auto found = habit_index.find(check_rows.column_int(0));
    // A check without a listed habit is dropped. Looking it up with [] would insert position 0 and
    // attach it to the first habit.
    if (found == habit_index.end()) continue;
    habits[found->second]["checks"].push_back({{"date", check_rows.column_text(1)},
                                               {"note", check_rows.column_text(2)},
                                               {"createdAt", time_or_null(check_rows, 3)}});
  }

  json checklists = json::array();
  std::map<std::int64_t, std::size_t> list_index;
  Statement list_rows = session->prepare(
      "SELECT id, title, scene, archived, created_at, updated_at FROM checklists WHERE user_id = ? ORDER BY id");
  list_rows.bind(1, user_id);
  while (list_rows.step()) {
    list_index[list_rows.column_int(0)] = checklists.size();
    checklists.push_back({{"id", list_rows.column_int(0)},
                          {"title", list_rows.column_text(1)},
                          {"scene", list_rows.column_text(2)},
                          {"archived", list_rows.column_int(3) != 0},
                          {"createdAt", time_or_null(list_rows, 4)},
                          {"updatedAt", time_or_null(list_rows, 5)},
                          {"items", json::array()}});
  }
  // Items follow their position in the list, and the id settles equal positions.
  Statement item_rows = session->prepare(
      "SELECT i.checklist_id, i.id, i.title, i.note, i.done FROM checklist_items i "
      "JOIN checklists l ON l.id = i.checklist_id WHERE l.user_id = ? ORDER BY i.checklist_id, i.position, i.id");
  item_rows.bind(1, user_id);
  while (item_rows.step()) {
    const auto found = list_index.find(item_rows.column_int(0));
    if (found == list_index.end()) continue;
    checklists[found->second]["items"].push_back({{"id", item_rows.column_int(1)},
                                                  {"title", item_rows.column_text(2)},
                                                  {"note", item_rows.column_text(3)},
                                                  {"done", item_rows.column_int(4) != 0}});
  }
  return {{"habits", std::move(habits)}, {"checklists", std::move(checklists)}};
}

void ExportRoutes::register_on(HttpServer& server) {
  // The handler captures this object, so it must outlive the server's use of the route.
  server.get("/api/checkin/export", [this](const Request& req, Response& res) {
    // The id comes from the authenticator, and the four queries filter by it.
    const User user = auth_.require_user(req);
    respond_json(res, export_of(user.id));
  });
}

}  // namespace tessel::backend::checkin
