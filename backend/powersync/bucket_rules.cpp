/*
 * Decides which users' buckets a synced row belongs in and brings the bucket log into line with
 * that. The rule is held in two directions that have to agree: users_for goes from one row to its
 * users, bucket_condition from one user to the rows of a table. sync_row_to_buckets uses the first
 * after a single row changed, reconcile_user_bucket the second to go over a whole bucket. Both
 * read the tables as they stand, so row and membership changes must be written before either is
 * called.
 */
#include "backend/powersync/bucket_rules.h"

#include <algorithm>
#include <set>

namespace tessel::backend {

namespace {

// The projects of the user bound to the one parameter.
constexpr const char* kProjectsOfUser = R"(SELECT "projectId" FROM "ProjectMember" WHERE "userId" = ?)";

// A missing column, a JSON null and a value that is not a string all give nothing, so callers need
// a single check.
std::optional<std::string> text_value(const RowValues& values, const char* column) {
  const auto found = values.find(column);
  if (found == values.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The text holds exactly one placeholder, for the user id that bucket_rows binds. A table not
// named here is taken to have a projectId column, so one without it needs its own branch, and a
// matching one in project_of.
std::string bucket_condition(std::string_view table) {
  const std::string projects = std::string("(") + kProjectsOfUser + ")";
  if (table == "Project") return R"("id" IN )" + projects;
  if (table == "TaskMember" || table == "TaskTag") {
    return R"("taskId" IN (SELECT "id" FROM "Task" WHERE "projectId" IN )" + projects + ")";
  }
  if (table == "User") {
    return R"("id" IN (SELECT "userId" FROM "ProjectMember" WHERE "projectId" IN )" + projects + ")";
  }
  return R"("projectId" IN )" + projects;
}

std::vector<std::string> texts(Statement& query) {
  std::vector<std::string> values;
  while (query.step()) values.push_back(query.column_text(0));
  return values;
}

}  // namespace

std::optional<std::string> BucketRules::project_of(const SyncTable& table, std::string_view id,
                                                   const RowValues& values) {
  const std::string_view name = table.name;
  if (name == "Project") return std::string(id);
  if (name == "User") return std::nullopt;
  // These rows carry only a taskId, so the project comes from the stored task. Once that task is
  // gone they belong to no project, and sync_row_to_buckets takes them out of the buckets holding
  // them.
  if (name == "TaskMember" || name == "TaskTag") {
    const std::optional<std::string> task_id = text_value(values, "taskId");
    if (!task_id) return std::nullopt;
    Statement query = db_.prepare(R"(SELECT "projectId" FROM "Task" WHERE "id" = ?)");
    query.bind(1, *task_id);
    if (!query.step() || query.is_null(0)) return std::nullopt;
    return query.column_text(0);
  }
  return text_value(values, "projectId");
}

std::vector<std::string> BucketRules::members_of(std::string_view project_id) {
  Statement query =
      db_.prepare(R"(SELECT DISTINCT "userId" FROM "ProjectMember" WHERE "projectId" = ? AND "userId" IS NOT NULL)");
  query.bind(1, project_id);
  return texts(query);
}

bool BucketRules::is_member(std::string_view project_id, std::string_view user_id) {
  Statement query = db_.prepare(R"(SELECT 1 FROM "ProjectMember" WHERE "projectId" = ? AND "userId" = ? LIMIT 1)");
  query.bind(1, project_id).bind(2, user_id);
  return query.step();
}

std::vector<std::string> BucketRules::users_for(const SyncTable& table, std::string_view id, const RowValues& values) {
  // The self-join also matches the user's own membership, so users with a project hold their own
  // row. A user with no membership appears in no bucket.
  if (std::string_view(table.name) == "User") {
    Statement query = db_.prepare(
        R"(SELECT DISTINCT theirs."userId" FROM "ProjectMember" mine JOIN "ProjectMember" theirs )"
        R"(ON theirs."projectId" = mine."projectId" WHERE mine."userId" = ? AND theirs."userId" IS NOT NULL)");
    query.bind(1, id);
    return texts(query);
  }
  const std::optional<std::string> project = project_of(table, id, values);
  if (!project) return {};
  return members_of(*project);
}

std::vector<SyncRow> BucketRules::bucket_rows(const SyncTable& table, std::string_view user_id) {
  SyncRows rows(db_);
  return rows.select(table, bucket_condition(table.name), {std::string(user_id)});
}

void sync_row_to_buckets(Connection& db, BucketLog& log, const SyncTable& table, std::string_view id) {
  SyncRows rows(db);
  BucketRules rules(db);
  const std::optional<RowValues> values = rows.find(table, id);
  // Stays empty when the row no longer exists or belongs to no project, which turns the last loop
  // into a removal from each bucket that holds it.
  std::set<std::string> wanted;
  if (values) {
    const std::string data = row_data_text(*values);
    for (const std::string& user : rules.users_for(table, id, *values)) {
      const std::string bucket = bucket_for_user(user);
      log.put(bucket, table.name, id, data);
      wanted.insert(bucket);
    }
  }
  // When a task moves from project A to B, members of B get a put above, and those who are only in
  // A get a remove here.
  for (const std::string& bucket : log.buckets_holding(table.name, id)) {
    if (!wanted.contains(bucket)) log.remove(bucket, table.name, id);
  }
}

void reconcile_user_bucket(Connection& db, BucketLog& log, std::string_view user_id) {
  BucketRules rules(db);
  const std::string bucket = bucket_for_user(user_id);
  // Starts as everything the bucket holds; rows that still belong are struck out, and the rest is
  // removed at the end. With T1 and T2 held and the rules giving an unchanged T1 and a new T3, T3
  // is put and T2 removed.
  std::map<RowKey, std::int64_t> stale = log.held_keys(bucket);
  for (const SyncTable& table : sync_tables()) {
    for (const SyncRow& row : rules.bucket_rows(table, user_id)) {
      const std::string data = row_data_text(row.values);
      const auto held = stale.find(RowKey{table.name, row.id});
      // Must be worked out before the erase below, which invalidates the iterator.
      const bool unchanged = held != stale.end() && held->second == data_hash(data);
      if (held != stale.end()) stale.erase(held);
      if (!unchanged) log.put(bucket, table.name, row.id, data);
    }
  }
  for (const auto& [key, hash] : stale) log.remove(bucket, key.first, key.second);
}

}  // namespace tessel::backend
