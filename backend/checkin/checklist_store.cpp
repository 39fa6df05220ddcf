/*
 * Stores checklists and checklist templates in SQLite, each as a parent row plus an ordered set of
 * item rows. Reading a list or template fetches the parent first and then its items by position.
 * Creating a checklist copies the given template items into rows of its own, so no link to a
 * template remains and later template edits leave existing lists alone. Writes made of several
 * statements run in one transaction on a locked session. The lookups take a user id, while the
 * changing calls match on the row id alone, so a caller establishes ownership through a lookup
 * before it changes anything.
 */
#include "backend/checkin/checklist_store.h"

#include <limits>

namespace tessel::backend::checkin {

namespace {

// The index on (user_id, archived, id) matches the listing query: it filters on the first two
// columns and sorts by the third. Items hang on their list through ON DELETE CASCADE, which SQLite
// applies only while foreign key enforcement is on for the connection.
constexpr const char* kChecklistTables = R"sql(
CREATE TABLE checklists (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  scene TEXT NOT NULL DEFAULT '',
  archived INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX checklists_user ON checklists (user_id, archived, id);
CREATE TABLE checklist_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  checklist_id INTEGER NOT NULL REFERENCES checklists (id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  done INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL
);
CREATE INDEX checklist_items_list ON checklist_items (checklist_id, position, id);
)sql";

// Unlike in checklists, user_id may be NULL here, because a preset belongs to nobody. Deleting a
// user therefore cascades to that user's templates and leaves the presets in place.
constexpr const char* kTemplateTables = R"sql(
CREATE TABLE checklist_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT REFERENCES users (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  scene TEXT NOT NULL DEFAULT '',
  builtin INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX checklist_templates_user ON checklist_templates (user_id);
CREATE TABLE checklist_template_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  template_id INTEGER NOT NULL REFERENCES checklist_templates (id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL
);
CREATE INDEX checklist_template_items_template ON checklist_template_items (template_id, position);
)sql";

// The order is a contract with read_checklist, which picks columns by index: a new column goes at
// the end, or the indexes there have to move with it.
constexpr const char* kChecklistColumns = "id, title, scene, archived, created_at, updated_at";
// Same contract, here with read_template and its columns 0 to 3.
constexpr const char* kTemplateColumns = "id, name, scene, builtin";
// Presets have no owner and are visible to everybody.
constexpr const char* kVisibleTemplate = "(user_id = ? OR (user_id IS NULL AND builtin = 1))";

// Expects a row selected with kChecklistColumns and already stepped to. The items stay empty until
// the caller fills them with items_of, which needs a query of its own.
Checklist read_checklist(const Statement& row) {
  Checklist list;
  list.id = row.column_int(0);
  list.title = row.column_text(1);
  list.scene = row.column_text(2);
  list.archived = row.column_int(3) != 0;
  list.created_at_ms = row.column_int(4);
  list.updated_at_ms = row.column_int(5);
  return list;
}

// Positional initialisation, so the values follow the field order of ChecklistTemplate; the final
// empty braces are the items, which the caller loads afterwards.
ChecklistTemplate read_template(const Statement& row) {
  return ChecklistTemplate{row.column_int(0), row.column_text(1), row.column_text(2), row.column_int(3) != 0, {}};
}

}  // namespace

// Pairs each script with its migration name. The scripts use plain CREATE TABLE without IF NOT
// EXISTS, so running one a second time on the same database fails. Neither refers to a table made
// by the other.
std::vector<Migration> checklist_migrations() {
  return {{"checkin/002_checklists", kChecklistTables}, {"checkin/003_checklist_templates", kTemplateTables}};
}

// ---- checklists ----

std::vector<ChecklistItem> ChecklistStore::items_of(Connection& connection, std::int64_t checklist_id) {
  // Runs on the caller's connection, so create can use it on the session it still holds. The id
  // breaks ties between equal positions and keeps the order stable. An unknown list id gives an
  // empty vector.
  Statement query = connection.prepare(
      "SELECT id, title, note, done FROM checklist_items WHERE checklist_id = ? ORDER BY position, id");
  query.bind(1, checklist_id);
  std::vector<ChecklistItem> items;
  while (query.step()) {
    items.push_back({query.column_int(0), query.column_text(1), query.column_text(2), query.column_int(3) != 0});
  }
  return items;
}

// Takes the caller's connection so that the new timestamp lands in the same transaction as the
// item change it records, as in add_item and set_all_done.
void ChecklistStore::touch(Connection& connection, std::int64_t checklist_id) {
  connection.prepare("UPDATE checklists SET updated_at = ? WHERE id = ?")
      .bind(1, to_unix_ms(clock_.now()))
      .bind(2, checklist_id)
      .run();
}

std::vector<Checklist> ChecklistStore::list(const std::string& user_id, bool archived) {
  auto session = db_.read();
  Statement query = session->prepare(std::string("SELECT ") + kChecklistColumns +
                                     " FROM checklists WHERE user_id = ? AND archived = ? ORDER BY id DESC");
  // SQLite has no boolean type, so the flag is bound as 1 or 0 to compare with the integer column.
  query.bind(1, user_id).bind(2, std::int64_t{archived ? 1 : 0});
  std::vector<Checklist> lists;
  while (query.step()) lists.push_back(read_checklist(query));
  // Items take one further query per list, so three lists cost four queries in total.
  for (Checklist& list : lists) list.items = items_of(*session, list.id);
  return lists;
}

std::optional<Checklist> ChecklistStore::find(const std::string& user_id, std::int64_t id) {
  auto session = db_.read();
  Statement query =
      session->prepare(std::string("SELECT ") + kChecklistColumns + " FROM checklists WHERE id = ? AND user_id = ?");
  query.bind(1, id).bind(2, user_id);
  // A list that does not exist and one that belongs to another user both end here, so the caller
  // cannot tell them apart.
  if (!query.step()) return std::nullopt;
  Checklist list = read_checklist(query);
  list.items = items_of(*session, list.id);
  return list;
}

std::optional<Checklist> ChecklistStore::create(const std::string& user_id, const std::string& title,
                                                const std::string& scene, const std::vector<TemplateItem>& items,
                                                std::int64_t max_lists) {
  const std::int64_t now = to_unix_ms(clock_.now());
  auto session = db_.lock();
  const std::optional<std::int64_t> id = session->transaction([&]() -> std::optional<std::int64_t> {
    // The limit is part of the INSERT itself: the SELECT yields one row while the count is below
    // ?5 and none otherwise. With a limit of 500, a user with 499 lists gets the new one and a
    // user with 500 gets nothing. Numbered parameters let ?1 serve both the row and the count, and
    // ?4 both timestamps.
    Statement insert = session->prepare(
        "INSERT INTO checklists (user_id, title, scene, archived, created_at, updated_at) "
        "SELECT ?1, ?2, ?3, 0, ?4, ?4 WHERE (SELECT COUNT(*) FROM checklists WHERE user_id = ?1) < ?5 "
        "RETURNING id");
    insert.bind(1, user_id).bind(2, title).bind(3, scene).bind(4, now).bind(5, max_lists);
    // No returned row means the limit was reached and nothing was inserted; otherwise the single
    // row carries the new id.
    if (!insert.step()) return std::nullopt;
    const std::int64_t new_id = insert.column_int(0);
    // Positions follow the order of the vector from 0, so three items are stored at 0, 1 and 2.
    std::int64_t position = 0;
    for (const TemplateItem& item : items) {
      session
          ->prepare(
              "INSERT INTO checklist_items (checklist_id, title, note, done, position) VALUES (?, ?, ?, 0, "
              "?)")
          .bind(1, new_id)
          .bind(2, item.title)
          .bind(3, item.note)
          .bind(4, position++)
          .run();
    }
    return new_id;
  });
  if (!id) return std::nullopt;
  // The items are read back because their ids were assigned by the database and TemplateItem has
  // none. The two timestamps are equal, just as they were stored.
  return Checklist{*id, title, scene, false, items_of(*session, *id), now, now};
}

// Archiving and restoring both count as a change and move updated_at. An unknown id matches no row
// and changes nothing.
void ChecklistStore::set_archived(std::int64_t id, bool archived) {
  auto session = db_.lock();
  session->prepare("UPDATE checklists SET archived = ?, updated_at = ? WHERE id = ?")
      .bind(1, std::int64_t{archived ? 1 : 0})
      .bind(2, to_unix_ms(clock_.now()))
      .bind(3, id)
      .run();
}

// Deletes only the parent row; its items go through the cascade declared in the schema.
void ChecklistStore::remove(std::int64_t id) {
  auto session = db_.lock();
  session->prepare("DELETE FROM checklists WHERE id = ?").bind(1, id).run();
}

std::optional<std::pair<std::int64_t, ChecklistItem>> ChecklistStore::find_item(const std::string& user_id,
                                                                                std::int64_t item_id) {
  auto session = db_.read();
  // Items carry no user id, so ownership is checked through the join to the parent list.
  Statement query = session->prepare(
      "SELECT i.checklist_id, i.id, i.title, i.note, i.done FROM checklist_items i "
      "JOIN checklists c ON c.id = i.checklist_id WHERE i.id = ? AND c.user_id = ?");
  query.bind(1, item_id).bind(2, user_id);
  if (!query.step()) return std::nullopt;
  // Column 0 is the list's id and columns 1 to 4 are the item, so the two ids must not be swapped
  // when the SELECT changes.
  return std::pair{query.column_int(0), ChecklistItem{query.column_int(1), query.column_text(2), query.column_text(3),
                                                      query.column_int(4) != 0}};
}

std::optional<ChecklistItem> ChecklistStore::add_item(std::int64_t checklist_id, const std::string& title,
                                                      const std::string& note, std::int64_t max_items) {
  auto session = db_.lock();
  return session->transaction([&]() -> std::optional<ChecklistItem> {
    // The new item goes after the highest position, not at the item count: with positions 0, 1, 2
    // and the middle one deleted, the count is 2 but the next position is 3, which keeps it last.
    // In an empty list MAX is NULL, and COALESCE turns that into 0. The WHERE clause enforces the
    // limit in the same statement.
    Statement insert = session->prepare(
        "INSERT INTO checklist_items (checklist_id, title, note, done, position) SELECT ?1, ?2, ?3, 0, "
        "(SELECT COALESCE(MAX(position) + 1, 0) FROM checklist_items WHERE checklist_id = ?1) "
        "WHERE (SELECT COUNT(*) FROM checklist_items WHERE checklist_id = ?1) < ?4 RETURNING id");
    insert.bind(1, checklist_id).bind(2, title).bind(3, note).bind(4, max_items);
    if (!insert.step()) return std::nullopt;
    const std::int64_t id = insert.column_int(0);
    // Reached only after a successful insert, so a refused item leaves the list's timestamp as it
    // was.
    touch(*session, checklist_id);
    return ChecklistItem{id, title, note, false};
  });
}

// Absent arguments leave their column unchanged, while an empty string is a real value and clears
// the text. The list's updated_at moves even when all three are absent.
void ChecklistStore::update_item(std::int64_t item_id, std::optional<bool> done,
                                 const std::optional<std::string>& title, const std::optional<std::string>& note) {
  auto session = db_.lock();
  session->transaction([&] {
    // Tests whether a value was given, not what it is: a given false enters the branch and stores
    // 0, which unchecks the item.
    if (done) {
      session->prepare("UPDATE checklist_items SET done = ? WHERE id = ?")
          .bind(1, std::int64_t{*done ? 1 : 0})
          .bind(2, item_id)
          .run();
    }
    if (title)
      session->prepare("UPDATE checklist_items SET title = ? WHERE id = ?").bind(1, *title).bind(2, item_id).run();
    if (note)
      session->prepare("UPDATE checklist_items SET note = ? WHERE id = ?").bind(1, *note).bind(2, item_id).run();
    // Only the item id is known here, so the subquery finds the parent list instead of going
    // through touch.
    session
        ->prepare(
            "UPDATE checklists SET updated_at = ? WHERE id = (SELECT checklist_id FROM checklist_items WHERE "
            "id = ?)")
        .bind(1, to_unix_ms(clock_.now()))
        .bind(2, item_id)
        .run();
  });
}

void ChecklistStore::remove_item(std::int64_t item_id) {
  auto session = db_.lock();
  session->prepare("DELETE FROM checklist_items WHERE id = ?").bind(1, item_id).run();
}

// Works in both directions, checking or unchecking the whole list in one statement. An empty list
// has no items to update but still gets a new updated_at.
void ChecklistStore::set_all_done(std::int64_t checklist_id, bool done) {
  auto session = db_.lock();
  session->transaction([&] {
    session->prepare("UPDATE checklist_items SET done = ? WHERE checklist_id = ?")
        .bind(1, std::int64_t{done ? 1 : 0})
        .bind(2, checklist_id)
        .run();
    touch(*session, checklist_id);
  });
}

// ---- templates ----

std::vector<TemplateItem> TemplateStore::items_of(Connection& connection, std::int64_t template_id) {
  Statement query = connection.prepare(
      "SELECT title, note FROM checklist_template_items WHERE template_id = ? ORDER BY position, id");
  query.bind(1, template_id);
  std::vector<TemplateItem> items;
  while (query.step()) items.push_back({query.column_text(0), query.column_text(1)});
  return items;
}

// Deletes the old rows and writes the new ones with positions from 0, so item row ids do not
// survive an update and an empty vector leaves the template without items. Call it inside a
// transaction, as insert and update do, so that the delete and the inserts take effect together.
void TemplateStore::replace_items(Connection& connection, std::int64_t template_id,
                                  const std::vector<TemplateItem>& items) {
  connection.prepare("DELETE FROM checklist_template_items WHERE template_id = ?").bind(1, template_id).run();
  std::int64_t position = 0;
  for (const TemplateItem& item : items) {
    connection.prepare("INSERT INTO checklist_template_items (template_id, title, note, position) VALUES (?, ?, ?, ?)")
        .bind(1, template_id)
        .bind(2, item.title)
        .bind(3, item.note)
        .bind(4, position++)
        .run();
  }
}

std::vector<ChecklistTemplate> TemplateStore::list(const std::string& user_id) {
  auto session = db_.read();
  // The first placeholder inside kVisibleTemplate is the user id. In find the id condition comes
  // before it, so there the user id is the second parameter.
  Statement query = session->prepare(std::string("SELECT ") + kTemplateColumns + " FROM checklist_templates WHERE " +
                                     kVisibleTemplate + " ORDER BY id");
  query.bind(1, user_id);
  std::vector<ChecklistTemplate> templates;
  while (query.step()) templates.push_back(read_template(query));
  for (ChecklistTemplate& found : templates) found.items = items_of(*session, found.id);
  return templates;
}

std::optional<ChecklistTemplate> TemplateStore::find(const std::string& user_id, std::int64_t id) {
  auto session = db_.read();
  Statement query = session->prepare(std::string("SELECT ") + kTemplateColumns +
                                     " FROM checklist_templates WHERE id = ? AND " + kVisibleTemplate);
  query.bind(1, id).bind(2, user_id);
  if (!query.step()) return std::nullopt;
  ChecklistTemplate found = read_template(query);
  found.items = items_of(*session, found.id);
  return found;
}

std::int64_t TemplateStore::count_builtin() {
  auto session = db_.lock();
  Statement query = session->prepare("SELECT COUNT(*) FROM checklist_templates WHERE builtin = 1");
  // COUNT without GROUP BY yields exactly one row, 0 for an empty table, so there is no missing
  // row to handle.
  query.step();
  return query.column_int(0);
}

// Shared by create and create_preset; the owner alone decides which kind of template results.
std::optional<ChecklistTemplate> TemplateStore::insert(const std::optional<std::string>& owner, const std::string& name,
                                                       const std::string& scene, const std::vector<TemplateItem>& items,
                                                       std::int64_t max_own) {
  const std::int64_t now = to_unix_ms(clock_.now());
  auto session = db_.lock();
  const std::optional<std::int64_t> id = session->transaction([&]() -> std::optional<std::int64_t> {
    // A preset has no owner, so the count is always 0 for it.
    Statement insert = session->prepare(
        "INSERT INTO checklist_templates (user_id, name, scene, builtin, created_at, updated_at) "
        "SELECT ?1, ?2, ?3, ?4, ?5, ?5 WHERE (SELECT COUNT(*) FROM checklist_templates WHERE user_id = ?1) < ?6 "
        "RETURNING id");
    // An absent owner has to reach SQL as NULL, and builtin is derived from the same value. Both
    // together are what kVisibleTemplate looks for in a preset, so they must not drift apart.
    insert.bind(1, owner)
        .bind(2, name)
        .bind(3, scene)
        .bind(4, std::int64_t{owner ? 0 : 1})
        .bind(5, now)
        .bind(6, max_own);
    if (!insert.step()) return std::nullopt;
    const std::int64_t new_id = insert.column_int(0);
    replace_items(*session, new_id, items);
    return new_id;
  });
  if (!id) return std::nullopt;
  // The given items can be returned as they are, since TemplateItem holds no database id that
  // would have to be read back.
  return ChecklistTemplate{*id, name, scene, !owner, items};
}

std::optional<ChecklistTemplate> TemplateStore::create(const std::string& user_id, const std::string& name,
                                                       const std::string& scene, const std::vector<TemplateItem>& items,
                                                       std::int64_t max_own) {
  return insert(user_id, name, scene, items, max_own);
}

ChecklistTemplate TemplateStore::create_preset(const std::string& name, const std::string& scene,
                                               const std::vector<TemplateItem>& items) {
  // The dereference relies on the limit: a count of 0 is below the largest 64-bit integer, so the
  // insert is not refused and the optional holds a value.
  return *insert(std::nullopt, name, scene, items, std::numeric_limits<std::int64_t>::max());
}

// Absent arguments keep the stored value. For items, absent keeps the old set, whereas a present
// but empty vector removes them all. The statements match on id alone and do not exclude presets,
// so the caller has to rule those out.
void TemplateStore::update(std::int64_t id, const std::optional<std::string>& name,
                           const std::optional<std::string>& scene,
                           const std::optional<std::vector<TemplateItem>>& items) {
  const std::int64_t now = to_unix_ms(clock_.now());
  auto session = db_.lock();
  session->transaction([&] {
    if (name) session->prepare("UPDATE checklist_templates SET name = ? WHERE id = ?").bind(1, *name).bind(2, id).run();
    if (scene)
      session->prepare("UPDATE checklist_templates SET scene = ? WHERE id = ?").bind(1, *scene).bind(2, id).run();
    if (items) replace_items(*session, id, *items);
    session->prepare("UPDATE checklist_templates SET updated_at = ? WHERE id = ?").bind(1, now).bind(2, id).run();
  });
}

// Matches presets as well as owned templates; the item rows follow through the cascade. Checklists
// created from the template are untouched, as they hold copies.
void TemplateStore::remove(std::int64_t id) {
  auto session = db_.lock();
  session->prepare("DELETE FROM checklist_templates WHERE id = ?").bind(1, id).run();
}

}  // namespace tessel::backend::checkin
