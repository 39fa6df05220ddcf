/*
 * Plugs the sync service into the backend: its schema, its start-up and shutdown hooks and its
 * HTTP routes. Uploads, the project listing and the auto-archive loop each yield a set of users
 * whose buckets changed; wake passes them to signals_, which the open streams share. The routes
 * under /api take the normal sign-in, while the stream and write-checkpoint routes take a sync
 * token issued here and check on each request that the session behind it is still active.
 */
#include "backend/powersync/powersync_module.h"

#include "backend/auth/authenticator.h"
#include "backend/powersync/personal_project.h"
#include "backend/powersync/sync_endpoint.h"
#include "backend/powersync/write_checkpoints.h"
#include "backend/server/json_body.h"
#include "backend/server/respond.h"
#include "backend/util/iso_time.h"
#include "backend/util/log.h"

namespace tessel::backend {

namespace {

constexpr const char* kNdjsonContentType = "application/x-ndjson";

// The server copies of the client's tables, keyed by the client's ids.
// Column names and types follow the client's schema exactly; `User` mirrors
// the accounts.
constexpr const char* kServerTables = R"sql(
CREATE TABLE "Project" (
  "id" TEXT PRIMARY KEY, "uuid" TEXT, "code" TEXT, "name" TEXT, "ownerId" TEXT,
  "isPersonal" INTEGER, "archived" INTEGER, "notes" TEXT, "taskKinds" TEXT, "icon" TEXT,
  "autoArchive" TEXT, "createdAt" TEXT, "updatedAt" TEXT
);
CREATE UNIQUE INDEX project_code ON "Project" ("code") WHERE "code" IS NOT NULL;
CREATE INDEX project_owner ON "Project" ("ownerId", "isPersonal");
CREATE TABLE "ProjectMember" (
  "id" TEXT PRIMARY KEY, "uuid" TEXT, "projectId" TEXT, "userId" TEXT, "permission" TEXT, "createdAt" TEXT
);
CREATE INDEX project_member_project ON "ProjectMember" ("projectId");
CREATE INDEX project_member_user ON "ProjectMember" ("userId");
CREATE TABLE "BoardColumn" (
  "id" TEXT PRIMARY KEY, "uuid" TEXT, "projectId" TEXT, "name" TEXT, "sortOrder" INTEGER,
  "boundStatus" TEXT, "retention" TEXT, "createdAt" TEXT, "updatedAt" TEXT
);
CREATE INDEX board_column_project ON "BoardColumn" ("projectId");
CREATE TABLE "Task" (
  "id" TEXT PRIMARY KEY, "uuid" TEXT, "projectId" TEXT, "columnId" TEXT, "parentId" TEXT,
  "title" TEXT, "description" TEXT, "kind" TEXT, "markDate" TEXT, "status" TEXT, "doneAt" TEXT,
  "assigneeId" TEXT, "creatorId" TEXT, "extras" TEXT, "sortOrder" INTEGER, "number" INTEGER,
  "archived" INTEGER, "archivedAt" TEXT, "archiveSource" TEXT, "createdAt" TEXT, "updatedAt" TEXT
);
CREATE INDEX task_project ON "Task" ("projectId", "number");
CREATE TABLE "TaskMember" ("id" TEXT PRIMARY KEY, "uuid" TEXT, "taskId" TEXT, "userId" TEXT);
CREATE INDEX task_member_task ON "TaskMember" ("taskId");
CREATE TABLE "TaskTag" ("id" TEXT PRIMARY KEY, "uuid" TEXT, "taskId" TEXT, "name" TEXT);
CREATE INDEX task_tag_task ON "TaskTag" ("taskId");
CREATE VIEW "User" AS SELECT id, name, email FROM users;
)sql";

// The sync service's own state: the operation log, per-bucket totals, what
// each bucket holds now, write checkpoints, counters and the signing key.
constexpr const char* kSyncState = R"sql(
CREATE TABLE ps_op (
  op_id INTEGER PRIMARY KEY AUTOINCREMENT,
  bucket TEXT NOT NULL,
  op TEXT NOT NULL,
  object_type TEXT NOT NULL,
  object_id TEXT NOT NULL,
  data TEXT,
  checksum INTEGER NOT NULL
);
CREATE INDEX ps_op_bucket ON ps_op (bucket, op_id);
CREATE TABLE ps_bucket (
  bucket TEXT PRIMARY KEY,
  checksum INTEGER NOT NULL,
  op_count INTEGER NOT NULL,
  last_op_id INTEGER NOT NULL
);
CREATE TABLE ps_bucket_row (
  bucket TEXT NOT NULL,
  object_type TEXT NOT NULL,
  object_id TEXT NOT NULL,
  op_id INTEGER NOT NULL,
  data_hash INTEGER NOT NULL,
  PRIMARY KEY (bucket, object_type, object_id)
) WITHOUT ROWID;
CREATE INDEX ps_bucket_row_object ON ps_bucket_row (object_type, object_id);
CREATE TABLE ps_write_checkpoint (
  user_id TEXT NOT NULL,
  client_id TEXT NOT NULL,
  checkpoint INTEGER NOT NULL,
  PRIMARY KEY (user_id, client_id)
);
CREATE TABLE ps_counter (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE ps_task_number (project_id TEXT PRIMARY KEY, last_number INTEGER NOT NULL);
CREATE TABLE ps_departure (
  project_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  left_at INTEGER NOT NULL,
  PRIMARY KEY (project_id, user_id)
);
CREATE TABLE ps_signing_key (id INTEGER PRIMARY KEY CHECK (id = 1), key_hex TEXT NOT NULL);
)sql";

// Members removed by someone else, so that their device's later changes to
// the project are refused with a message that names it.
constexpr const char* kRemovedMembers = R"sql(
CREATE TABLE ps_removed_member (
  project_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  removed_at INTEGER NOT NULL,
  PRIMARY KEY (project_id, user_id)
);
)sql";

// The error key is present only for failed operations, so a reader has to look at ok first.
nlohmann::json results_json(const std::vector<UploadResult>& results) {
  nlohmann::json list = nlohmann::json::array();
  for (const UploadResult& result : results) {
    nlohmann::json entry{{"id", result.id}, {"ok", result.ok}};
    if (!result.ok) entry["error"] = result.error;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

// Members are built in the order the header declares them, whatever the order here. auto_archive_
// comes last there, so signals_ exists before the loop's callback can use it and is destroyed only
// after the loop object. The callback holds this, so the module must stay at its address.
PowersyncModule::PowersyncModule(Services& services, std::chrono::milliseconds auto_archive_interval,
                                 StreamTiming timing)
    : services_(services),
      timing_(timing),
      tokens_(services.db, services.clock),
      uploads_(services.db, services.clock),
      auto_archive_(services.db, services.clock, auto_archive_interval,
                    [this](const std::set<std::string>& users) { wake(users); }) {}

void PowersyncModule::start() { auto_archive_.start(); }

void PowersyncModule::stop() { auto_archive_.stop(); }

// The User view in the first script reads a users table that none of these scripts creates; it has
// to exist before anything selects from the view.
std::vector<Migration> PowersyncModule::migrations() const {
  return {{"powersync/001_server_tables", kServerTables},
          {"powersync/002_sync_state", kSyncState},
          {"powersync/003_removed_members", kRemovedMembers}};
}

void PowersyncModule::seed() { tokens_.load_key(); }

// The callback keeps this, so the module must live as long as sign-outs can be reported. It works
// together with the session check given to each stream: the signal wakes the stream, and the check
// then tells it that the session is over.
void PowersyncModule::wake_on_sign_out() {
  // Woken streams look at their session again and end once it is gone.
  services_.auth.on_sign_out([this](const std::string& user_id) { signals_.notify(user_id); });
}

// Three things must hold: the token verifies, its session is still active and its user still
// exists. A missing header, a bad token and an ended session give the same error, so the client
// cannot tell them apart. The test for an empty identity comes first because the later ones read
// from it.
SyncIdentity PowersyncModule::require_sync_identity(const Request& req) {
  const std::optional<std::string> token = authorization_token(req, "Token");
  std::optional<SyncIdentity> identity = token ? tokens_.verify(*token) : std::nullopt;
  // A sync token ends with the sign-in it was issued under.
  if (!identity || !services_.auth.is_session_active(identity->session_id) ||
      !services_.users.find_by_id(identity->user_id)) {
    throw ApiError::unauthorized(kMessageBadSyncToken);
  }
  return std::move(*identity);
}

// An empty set does nothing, so handlers can pass their result on without checking whether
// anything changed.
void PowersyncModule::wake(const std::set<std::string>& users) {
  for (const std::string& user : users) signals_.notify(user);
}

void PowersyncModule::register_routes(HttpServer& server) {
  server.reserve_prefix("/sync");
  server.reserve_prefix("/write-checkpoint2.json");
  wake_on_sign_out();

  server.post("/api/powersync/token", [this](const Request& req, Response& res) {
    const SignedInRequest signed_in = services_.auth.require_session(req);
    // Ties the token to this session, the one require_sync_identity looks up later. Signing out
    // therefore ends the token even before expiresAt.
    const IssuedSyncToken issued = tokens_.issue(signed_in.user.id, signed_in.session_id);
    respond_json(res, {{"token", issued.token},
                       {"endpoint", sync_endpoint(req)},
                       {"expiresAt", format_iso_utc(to_unix_ms(issued.expires_at))}});
  });

  server.post("/api/powersync/upload", [this](const Request& req, Response& res) {
    const User user = services_.auth.require_user(req);
    const nlohmann::json body = parse_json_object(req.body);
    const auto ops = body.find("ops");
    // Tested before anything is applied, so a batch that is too long is refused whole; one of
    // exactly kMaxUploadOps passes. The order matters too: is_array guards the size test, since a
    // JSON object also has a size.
    if (ops == body.end() || !ops->is_array() || ops->size() > kMaxUploadOps) {
      throw ApiError::bad_request(kMessageMalformedRequest);
    }
    const UploadReport report = uploads_.apply(user.id, *ops);
    // Does not depend on the single results: the users in changed_users are signalled even when
    // some entries report a failure.
    wake(report.changed_users);
    respond_json(res, {{"results", results_json(report.results)}});
  });

  // A read that can also write: a user's first listing creates the personal project, so their open
  // streams have to be woken like after an upload.
  server.get("/api/projects", [this](const Request& req, Response& res) {
    const User user = services_.auth.require_user(req);
    ProjectListing listing =
        list_projects_with_personal(services_.db, user.id, format_iso_utc(to_unix_ms(services_.clock.now())));
    wake(listing.changed_users);
    respond_json(res, {{"items", std::move(listing.items)}});
  });

  server.get("/write-checkpoint2.json", [this](const Request& req, Response& res) {
    const SyncIdentity identity = require_sync_identity(req);
    const std::string client_id = req.get_param_value("client_id");
    if (client_id.empty() || client_id.size() > kMaxClientIdBytes) {
      throw ApiError::bad_request(kMessageMalformedRequest);
    }
    // Declared outside the block so that it outlives the session. The block ends the lock before
    // notify, so a woken stream does not find the database still held by this request.
    std::int64_t checkpoint = 0;
    {
      auto session = services_.db.lock();
      checkpoint = session->transaction([&] {
        return create_write_checkpoint(*session, identity.user_id, client_id, to_unix_ms(services_.clock.now()));
      });
    }
    signals_.notify(identity.user_id);
    // Sent as a string, so 42 goes out as "42". A JavaScript number would lose precision above
    // 2^53.
    respond_json(res, {{"data", {{"write_checkpoint", std::to_string(checkpoint)}}}});
  });

  server.post("/sync/stream", [this](const Request& req, Response& res) {
    SyncIdentity identity = require_sync_identity(req);
    // Needs the user id for the bucket name, so it has to run before identity is moved into the
    // stream.
    StreamRequest request = parse_stream_request(req.body, bucket_for_user(identity.user_id));
    // The session check runs long after this handler has returned. It may refer to the
    // authenticator, which lives as long as the backend, but needs its own copy of the session id.
    Authenticator& auth = services_.auth;
    // Both ids are copied out here because identity is moved away in the make_shared call, while
    // the check and set_stream still need them.
    const std::string session_id = identity.session_id;
    const std::string user_id = identity.user_id;
    auto stream = std::make_shared<SyncStream>(
        services_.db, services_.clock, signals_, std::move(identity), std::move(request),
        [&auth, session_id] { return auth.is_session_active(session_id); }, timing_);
    // Counted per user against the server's open-stream limit.
    res.set_stream(std::move(stream), kNdjsonContentType, user_id);
  });
}

}  // namespace tessel::backend
