/*
 * Holds the fixed table list and the helpers that turn it into lookups and SQL text. Lookups scan
 * the list for an exact name, and sync_table() builds on find_sync_table(), turning a miss into an
 * exception. The column list puts the id first and then follows declaration order, so code that
 * reads or binds a row by position has to count columns the same way.
 */
#include "backend/powersync/sync_schema.h"

#include <stdexcept>

namespace tessel::backend {

namespace {

constexpr SyncColumnType kText = SyncColumnType::text;
constexpr SyncColumnType kInteger = SyncColumnType::integer;

}  // namespace

const std::vector<SyncTable>& sync_tables() {
  // Built on the first call and kept until the process ends, so the pointers and references the
  // lookups hand out stay valid.
  static const std::vector<SyncTable> tables = {
      {"Project",
       {{"uuid", kText},
        {"code", kText},
        {"name", kText},
        {"ownerId", kText},
        {"isPersonal", kInteger},
        {"archived", kInteger},
        {"notes", kText},
        {"taskKinds", kText},
        {"icon", kText},
        {"autoArchive", kText},
        {"createdAt", kText},
        {"updatedAt", kText}}},
      {"ProjectMember",
       {{"uuid", kText}, {"projectId", kText}, {"userId", kText}, {"permission", kText}, {"createdAt", kText}}},
      {"BoardColumn",
       {{"uuid", kText},
        {"projectId", kText},
        {"name", kText},
        {"sortOrder", kInteger},
        {"boundStatus", kText},
        {"retention", kText},
        {"createdAt", kText},
        {"updatedAt", kText}}},
      {"Task", {{"uuid", kText},       {"projectId", kText},     {"columnId", kText},   {"parentId", kText},
                {"title", kText},      {"description", kText},   {"kind", kText},       {"markDate", kText},
                {"status", kText},     {"doneAt", kText},        {"assigneeId", kText}, {"creatorId", kText},
                {"extras", kText},     {"sortOrder", kInteger},  {"number", kInteger},  {"archived", kInteger},
                {"archivedAt", kText}, {"archiveSource", kText}, {"createdAt", kText},  {"updatedAt", kText}}},
      {"TaskMember", {{"uuid", kText}, {"taskId", kText}, {"userId", kText}}},
      {"TaskTag", {{"uuid", kText}, {"taskId", kText}, {"name", kText}}},
      {"User", {{"name", kText}, {"email", kText}}, false},
  };
  return tables;
}

const SyncTable* find_sync_table(std::string_view name) {
  for (const SyncTable& table : sync_tables()) {
    if (name == table.name) return &table;
  }
  return nullptr;
}

const SyncTable& sync_table(std::string_view name) {
  const SyncTable* table = find_sync_table(name);
  // Unlike the null of find_sync_table(), a miss here counts as a programming error, so names
  // taken from a request belong in the other lookup.
  if (table == nullptr) throw std::logic_error("not a synced table: " + std::string(name));
  return *table;
}

std::string quoted(std::string_view identifier) {
  std::string text = "\"";
  for (const char c : identifier) {
    // An embedded double quote is doubled, as SQL requires, so a"b comes out as "a""b".
    if (c == '"') text += '"';
    text += c;
  }
  return text + "\"";
}

std::string sync_column_list(const SyncTable& table) {
  std::string list = quoted("id");
  // For TaskTag the result is "id", "uuid", "taskId", "name".
  for (const SyncColumn& column : table.columns) list += ", " + quoted(column.name);
  return list;
}

}  // namespace tessel::backend
