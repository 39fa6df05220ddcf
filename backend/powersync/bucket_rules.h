// Which rows a user's bucket holds: the projects the user is a member of,
// with their memberships, board columns, tasks, task members and tags, and
// the `User` rows of everyone who shares a project with the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/powersync/bucket_log.h"
#include "backend/powersync/sync_rows.h"
#include "backend/store/database.h"

namespace tessel::backend {

// Works on a connection the caller has locked.
class BucketRules {
 public:
  explicit BucketRules(Connection& db) : db_(db) {}

  // The project a row belongs to (a project belongs to itself); nothing
  // when the row names none or its task is unknown.
  std::optional<std::string> project_of(const SyncTable& table, std::string_view id, const RowValues& values);
  std::vector<std::string> members_of(std::string_view project_id);
  bool is_member(std::string_view project_id, std::string_view user_id);
  // The users whose buckets must hold this row as it is now.
  std::vector<std::string> users_for(const SyncTable& table, std::string_view id, const RowValues& values);
  // What the user's bucket must hold of one table.
  std::vector<SyncRow> bucket_rows(const SyncTable& table, std::string_view user_id);

 private:
  Connection& db_;
};

// Brings every bucket up to date with one row of the server tables (deleted
// or not): PUT where it belongs, REMOVE where it no longer does.
void sync_row_to_buckets(Connection& db, BucketLog& log, const SyncTable& table, std::string_view id);

// Brings the user's whole bucket up to date; used when the user's
// memberships, or those of someone sharing a project, change.
void reconcile_user_bucket(Connection& db, BucketLog& log, std::string_view user_id);

}  // namespace tessel::backend
