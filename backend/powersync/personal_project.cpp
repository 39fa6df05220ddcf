/*
 * Lists a user's projects after creating whatever is missing of the personal one. Lookup,
 * creation, membership, bucket update and listing run in one transaction on one locked session.
 * Rows are written straight to the server tables, which leaves the buckets untouched, so
 * reconcile_user_bucket has to follow. When project and membership are already there, nothing is
 * written and no changed users are reported.
 */
#include "backend/powersync/personal_project.h"

#include <optional>

#include "backend/powersync/bucket_log.h"
#include "backend/powersync/bucket_rules.h"
#include "backend/powersync/server_assigned.h"
#include "backend/powersync/sync_rows.h"
#include "backend/util/random.h"

namespace tessel::backend {

namespace {

struct DefaultColumn {
  const char* name;
  const char* bound_status;  // null: no binding
};

// The order here becomes sortOrder, counted from 0: Plan is 0 and Done is 3.
constexpr DefaultColumn kDefaultColumns[] = {
    {"Plan", "todo"}, {"Doing", "doing"}, {"Action", nullptr}, {"Done", "done"}};

// The schema does not limit an owner to one personal project. Taking the oldest, with the id
// breaking ties, gives the same one on each call.
std::optional<std::string> personal_project_of(Connection& db, const std::string& user_id) {
  Statement query = db.prepare(
      R"(SELECT "id" FROM "Project" WHERE "isPersonal" = 1 AND "ownerId" = ? ORDER BY "createdAt", "id" LIMIT 1)");
  query.bind(1, user_id);
  if (!query.step()) return std::nullopt;
  return query.column_text(0);
}

// Writes the project and its columns but no membership; the caller adds that. The fixed name has
// no ASCII letters or digits, so the code comes from the fallback: PRJ1, or PRJ2 when that is
// taken. Choosing the code and writing the row must stay in one transaction, or another project
// could take the code in between.
std::string create_personal_project(Connection& db, const std::string& user_id, const std::string& now) {
  SyncRows rows(db);
  const std::string project_id = random_uuid();
  rows.write(sync_table("Project"), project_id,
             {{"uuid", project_id},
              {"code", assign_project_code(db, kPersonalProjectName)},
              {"name", kPersonalProjectName},
              {"ownerId", user_id},
              {"isPersonal", 1},
              {"archived", 0},
              {"notes", "[]"},
              {"taskKinds", nullptr},
              {"icon", nullptr},
              {"autoArchive", nullptr},
              {"createdAt", now},
              {"updatedAt", now}});
  int sort_order = 0;
  for (const DefaultColumn& column : kDefaultColumns) {
    const std::string id = random_uuid();
    rows.write(sync_table("BoardColumn"), id,
               {{"uuid", random_uuid()},
                {"projectId", project_id},
                {"name", column.name},
                {"sortOrder", sort_order++},
                {"boundStatus", column.bound_status ? nlohmann::json(column.bound_status) : nlohmann::json()},
                {"retention", "forever"},
                {"createdAt", now},
                {"updatedAt", now}});
  }
  return project_id;
}

// Does not look for an existing membership, and the table has no unique key on project and user.
// Callers check is_member first, or the user would be counted twice in memberCount.
void add_membership(Connection& db, const std::string& project_id, const std::string& user_id, const std::string& now) {
  SyncRows rows(db);
  rows.write(sync_table("ProjectMember"), random_uuid(),
             {{"uuid", random_uuid()},
              {"projectId", project_id},
              {"userId", user_id},
              {"permission", "member"},
              {"createdAt", now}});
}

// Membership is tested with IN rather than a join, so a project is listed once even if the user
// has several membership rows in it. A NULL archived sorts with the active projects.
nlohmann::json summaries(Connection& db, const std::string& user_id) {
  Statement query =
      db.prepare(R"(SELECT p."id", p."uuid", p."code", p."name", p."ownerId", p."isPersonal", p."archived", )"
                 R"(p."createdAt", p."updatedAt", )"
                 R"((SELECT COUNT(*) FROM "ProjectMember" m WHERE m."projectId" = p."id"), )"
                 R"((SELECT COUNT(*) FROM "Task" t WHERE t."projectId" = p."id") )"
                 R"(FROM "Project" p WHERE p."id" IN (SELECT "projectId" FROM "ProjectMember" WHERE "userId" = ?) )"
                 R"(ORDER BY COALESCE(p."archived", 0), p."updatedAt" DESC, p."id")");
  query.bind(1, user_id);
  nlohmann::json items = nlohmann::json::array();
  const auto text = [&](int column) {
    return query.is_null(column) ? nlohmann::json() : nlohmann::json(query.column_text(column));
  };
  // The numbers are positions in the SELECT above, so both lists must change together; 9 and 10
  // are the two counts.
  while (query.step()) {
    items.push_back({{"id", query.column_text(0)},
                     {"uuid", text(1)},
                     {"code", text(2)},
                     {"name", text(3)},
                     {"ownerId", text(4)},
                     {"isPersonal", query.column_int(5) != 0},
                     {"archived", query.column_int(6) != 0},
                     {"createdAt", text(7)},
                     {"updatedAt", text(8)},
                     {"memberCount", query.column_int(9)},
                     {"taskCount", query.column_int(10)}});
  }
  return items;
}

}  // namespace

// The caller has to wake the streams of the users in changed_users; nothing is signalled here.
ProjectListing list_projects_with_personal(Database& db, const std::string& user_id, const std::string& now_iso) {
  ProjectListing listing;
  auto session = db.lock();
  session->transaction([&] {
    BucketRules rules(*session);
    std::optional<std::string> project = personal_project_of(*session, user_id);
    bool changed = false;
    if (!project) {
      project = create_personal_project(*session, user_id, now_iso);
      changed = true;
    }
    // Checked apart from the project's existence, so an owner whose membership row is gone gets
    // just that row back, without a second project.
    if (!rules.is_member(*project, user_id)) {
      add_membership(*session, *project, user_id, now_iso);
      changed = true;
    }
    if (changed) {
      BucketLog log(*session);
      // Has to come after both writes, because the bucket's rows are found through ProjectMember.
      reconcile_user_bucket(*session, log, user_id);
      for (const std::string& bucket : log.touched()) {
        if (std::optional<std::string> user = user_of_bucket(bucket)) listing.changed_users.insert(*user);
      }
    }
    // Read last and inside the transaction, so a project created above is already listed, with one
    // member and no tasks.
    listing.items = summaries(*session, user_id);
  });
  return listing;
}

}  // namespace tessel::backend
