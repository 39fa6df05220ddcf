/*
 * Drives the backend over HTTP the way a syncing device would and checks what comes back. Test
 * accounts trade an API token for a sync token; the stream opened with that token is read on a
 * background thread, cut into JSON lines and kept under one mutex, and waiting tests are woken as
 * chunks arrive. Replaying those lines in order into a fresh client model rebuilds the device's
 * rows and notes protocol breaches as text instead of stopping the test. The remaining helpers
 * build upload operations and send them, or read the database directly.
 */
#include "powersync_test_support.h"

namespace tessel::backend::testing {

namespace {

// Bounds the checksum of a single op; the running sum needs no explicit modulus because it wraps
// in 32-bit unsigned arithmetic.
constexpr long long kChecksumModulus = 1LL << 32;

// Gives an empty string for a non-object or an object without exactly one key, which sends apply()
// to its "unexpected line" branch.
std::string only_key(const nlohmann::json& line) {
  if (!line.is_object() || line.size() != 1) return {};
  return line.begin().key();
}

}  // namespace

// Protocol breaches are appended to failures_ and applying goes on, but a missing or wrongly typed
// field still throws from the JSON library. Lines must come in stream order, since checksums and
// op ids build on earlier ones.
void ClientModel::apply(const nlohmann::json& line) {
  const std::string key = only_key(line);
  const nlohmann::json& body = key.empty() ? line : line.at(key);
  if (key == "checkpoint") {
    saw_checkpoint_ = true;
    announced_.clear();
    for (const auto& bucket : body.at("buckets")) announced_[bucket.at("bucket")] = bucket.at("checksum");
    // A full checkpoint replaces the announced set. With buckets a and b held and only b
    // announced, a is dropped with its rows, while b keeps its rows, checksum and last op id.
    std::erase_if(buckets_, [&](const auto& entry) { return !announced_.contains(entry.first); });
    // A checkpoint without this field resets the stored value to empty, so an older write
    // checkpoint does not linger.
    write_checkpoint_ = body.value("write_checkpoint", "");
    last_op_id_ = body.at("last_op_id");
  } else if (key == "checkpoint_diff") {
    if (!saw_checkpoint_) failures_.push_back("checkpoint_diff before checkpoint");
    // A diff overwrites just the buckets it names; the others keep the checksum announced earlier
    // and are still compared at the next completion.
    for (const auto& bucket : body.at("updated_buckets")) announced_[bucket.at("bucket")] = bucket.at("checksum");
    for (const auto& name : body.at("removed_buckets")) {
      announced_.erase(name.get<std::string>());
      buckets_.erase(name.get<std::string>());
    }
    write_checkpoint_ = body.value("write_checkpoint", "");
    last_op_id_ = body.at("last_op_id");
  } else if (key == "data") {
    // The first data for a name creates its bucket with checksum 0 and last op 0, so the first op
    // id must be at least 1.
    Bucket& bucket = buckets_[body.at("bucket")];
    for (const auto& op : body.at("data")) {
      const long long op_id = std::stoll(op.at("op_id").get<std::string>());
      if (op_id <= bucket.last_op) failures_.push_back("op id " + std::to_string(op_id) + " not increasing");
      // Stored even after a failure, so the next op is compared with its direct predecessor: ids
      // 7, 5, 6 record one failure, for 5.
      bucket.last_op = op_id;
      // Read into 64 bits so that a negative or too large value is still visible before the cast
      // below narrows it.
      const long long checksum = op.at("checksum");
      if (checksum < 0 || checksum >= kChecksumModulus) failures_.push_back("checksum outside 32 bits");
      // The sum wraps at 32 bits, for example 4294967295 plus 2 gives 1. REMOVE and MOVE ops count
      // too, not just the rows that remain.
      bucket.checksum = static_cast<std::uint32_t>(bucket.checksum + static_cast<std::uint32_t>(checksum));
      const std::string kind = op.at("op");
      ++kinds_[kind];
      if (kind == "PUT") {
        // The row arrives as JSON text inside a JSON string, hence the second parse. A later PUT
        // for the same type and id replaces the whole row.
        bucket.rows[{op.at("object_type"), op.at("object_id")}] =
            nlohmann::json::parse(op.at("data").get<std::string>());
      } else if (kind == "REMOVE") {
        bucket.rows.erase({op.at("object_type"), op.at("object_id")});
      } else if (kind != "MOVE") {
        failures_.push_back("unknown op " + kind);
      }
    }
  } else if (key == "checkpoint_complete") {
    if (!saw_checkpoint_) failures_.push_back("checkpoint_complete before checkpoint");
    for (const auto& [name, checksum] : announced_) {
      // Indexing creates an empty bucket when no data came for an announced name, so an announced
      // checksum of 0 matches and anything else is a mismatch.
      if (buckets_[name].checksum != checksum) {
        failures_.push_back("checksum mismatch in " + name + ": have " + std::to_string(buckets_[name].checksum) +
                            ", announced " + std::to_string(checksum));
      }
    }
    // Counted even when a checksum differs, so a test that needs agreement must look at failures()
    // as well.
    ++completed_;
  } else if (key != "token_expires_in") {
    failures_.push_back("unexpected line " + line.dump());
  }
}

// Merges the buckets in name order; if two hold the same type and id, the row from the later name
// stays.
std::map<std::string, std::map<std::string, nlohmann::json>> ClientModel::rows() const {
  std::map<std::string, std::map<std::string, nlohmann::json>> all;
  for (const auto& [name, bucket] : buckets_) {
    for (const auto& [key, data] : bucket.rows) all[key.first][key.second] = data;
  }
  return all;
}

std::size_t ClientModel::row_count(const std::string& type) const {
  const auto all = rows();
  const auto found = all.find(type);
  return found == all.end() ? 0 : found->second.size();
}

// Returns the first match in bucket name order, or null. The pointer refers into this model, so
// keep the model alive while using it.
const nlohmann::json* ClientModel::row(const std::string& type, const std::string& id) const {
  for (const auto& [name, bucket] : buckets_) {
    const auto found = bucket.rows.find({type, id});
    if (found != bucket.rows.end()) return &found->second;
  }
  return nullptr;
}

int ClientModel::ops_of_kind(const std::string& kind) const {
  const auto found = kinds_.find(kind);
  return found == kinds_.end() ? 0 : found->second;
}

StreamReader::StreamReader(int port, std::string sync_token, nlohmann::json body) : client_("127.0.0.1", port) {
  client_.set_connection_timeout(5);
  client_.set_read_timeout(120);
  // Started in the constructor body because the thread uses the mutex and condition variable,
  // which are declared after thread_ and would not exist yet in the initializer list.
  thread_ = std::thread([this, token = std::move(sync_token), body = std::move(body)] {
    httplib::Request req;
    req.method = "POST";
    req.path = "/sync/stream";
    req.headers = {{"Authorization", "Token " + token}, {"Content-Type", "application/json"}};
    req.body = body.dump();
    // Chunks need not end at line ends, so the rest waits in partial_: chunks "ab" and "c\nd" give
    // the line "abc" and leave "d". Text that never gets its newline does not reach lines_.
    req.content_receiver = [this](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      std::lock_guard lock(mutex_);
      partial_.append(data, length);
      for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        const std::string text = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        // Parsing with exceptions off keeps a bad line from throwing on this thread; it is stored
        // as a discarded value, which apply() later reports as unexpected.
        if (!text.empty()) lines_.push_back(nlohmann::json::parse(text, nullptr, false));
      }
      changed_.notify_all();
      return true;
    };
    const httplib::Result result = client_.send(req);
    // Taken after send() returns, because the receiver locks the same mutex during the transfer
    // and would otherwise deadlock.
    std::lock_guard lock(mutex_);
    // The status is 0 while the request runs and -1 if it ended without a usable response.
    status_ = result ? result->status : -1;
    ended_ = true;
    changed_.notify_all();
  });
}

StreamReader::~StreamReader() { stop(); }

// Closing the connection makes a blocked send() return, so the join can finish. The joinable check
// lets the destructor run after an explicit stop().
void StreamReader::stop() {
  client_.stop();
  if (thread_.joinable()) thread_.join();
}

// The predicate runs with the mutex held, so it must not call lines(), model() or status() on this
// reader. It is tested before waiting, so lines already read count.
bool StreamReader::wait_for(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                            std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return done(lines_); });
}

bool StreamReader::wait_for_end(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return ended_; });
}

// The count covers the stream from its start: after one completion, n = 2 waits for one more.
bool StreamReader::wait_for_completions(int n, std::chrono::milliseconds timeout) {
  return wait_for(
      [n](const std::vector<nlohmann::json>& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [](const nlohmann::json& line) { return line.contains("checkpoint_complete"); }) >= n;
      },
      timeout);
}

std::vector<nlohmann::json> StreamReader::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Replays a snapshot of the lines into a new model per call, so the lock is not held while
// applying and earlier models do not change.
ClientModel StreamReader::model() {
  ClientModel model;
  for (const nlohmann::json& line : lines()) model.apply(line);
  return model;
}

bool StreamReader::ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

int StreamReader::status() {
  std::lock_guard lock(mutex_);
  return status_;
}

Account SyncTest::add_account(const std::string& name, const std::string& email) {
  UserStore users(app_->database(), *clock_);
  const User user = users.create({name, email, "not-a-password-hash"});
  TokenStore tokens(app_->database(), *clock_);
  return {user.id, tokens.issue(user.id, true).token};
}

Account SyncTest::owner() {
  const std::string token = sign_in();
  return {json_body(me(token)).at("user").at("id"), token};
}

std::string SyncTest::sync_token(const Account& account) {
  const auto result = client().Post("/api/powersync/token", bearer(account.api_token), "", "application/json");
  EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no answer");
  return json_body(result).value("token", "");
}

// Expects 200 even if single operations were refused; their verdicts are in the results array.
nlohmann::json SyncTest::upload(const Account& account, const std::vector<nlohmann::json>& ops) {
  const auto result = post_json("/api/powersync/upload", nlohmann::json{{"ops", nlohmann::json(ops)}}.dump(),
                                bearer(account.api_token));
  EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no answer");
  return json_body(result);
}

// Keeps the order of the answer's results. An answer without results gives an empty vector, so a
// comparison fails instead of throwing.
std::vector<bool> SyncTest::upload_ok(const Account& account, const std::vector<nlohmann::json>& ops) {
  std::vector<bool> oks;
  const nlohmann::json answer = upload(account, ops);
  if (!answer.is_object() || !answer.contains("results")) return oks;
  for (const auto& result : answer.at("results")) oks.push_back(result.at("ok").get<bool>());
  return oks;
}

nlohmann::json SyncTest::projects(const Account& account) {
  const auto result = client().Get("/api/projects", bearer(account.api_token));
  EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no answer");
  return json_body(result);
}

std::string SyncTest::personal_project(const Account& account) {
  const nlohmann::json listing = projects(account);
  for (const auto& item : listing.at("items")) {
    if (item.at("isPersonal") == true) return item.at("id");
  }
  ADD_FAILURE() << "no personal project";
  return {};
}

std::string SyncTest::column_of(const std::string& project_id, int sort_order) {
  auto session = app_->database().lock();
  Statement query = session->prepare(R"(SELECT "id" FROM "BoardColumn" WHERE "projectId" = ? AND "sortOrder" = ?)");
  query.bind(1, project_id).bind(2, std::int64_t{sort_order});
  return query.step() ? query.column_text(0) : std::string();
}

// The client id goes into the query unescaped, so pass characters that need no URL encoding.
httplib::Result SyncTest::write_checkpoint(const std::string& sync_token, const std::string& client_id) {
  return client().Get(("/write-checkpoint2.json?client_id=" + client_id).c_str(),
                      {{"Authorization", "Token " + sync_token}, {"Content-Type", "application/json"}});
}

std::unique_ptr<StreamReader> SyncTest::open_stream(const std::string& sync_token, const nlohmann::json& body) {
  return std::make_unique<StreamReader>(port_, sync_token, body);
}

// Opens the stream as a device that holds no buckets yet, with a freshly requested sync token.
std::unique_ptr<StreamReader> SyncTest::open_stream(const Account& account, const std::string& client_id) {
  return open_stream(sync_token(account),
                     {{"buckets", nlohmann::json::array()}, {"client_id", client_id}, {"include_checksum", true}});
}

// Writes the row id into the data as well, which also turns null data into an object. The
// operation id is a fixed "0"; overwrite it to tell answers apart.
nlohmann::json put_op(const std::string& table, const std::string& id, nlohmann::json data) {
  data["id"] = id;
  return {{"id", "0"}, {"table", table}, {"op", "PUT"}, {"uuid", id}, {"data", std::move(data)}};
}

nlohmann::json delete_op(const std::string& table, const std::string& id) {
  return {{"id", "0"}, {"table", table}, {"op", "DELETE"}, {"uuid", id}, {"data", nlohmann::json::object()}};
}

nlohmann::json task_row(const std::string& project_id, const std::string& column_id, const std::string& title,
                        nlohmann::json fields) {
  nlohmann::json row{{"uuid", nullptr},
                     {"projectId", project_id},
                     {"columnId", column_id},
                     {"parentId", nullptr},
                     {"title", title},
                     {"description", nullptr},
                     {"kind", nullptr},
                     {"markDate", nullptr},
                     {"status", "todo"},
                     {"doneAt", nullptr},
                     {"assigneeId", nullptr},
                     {"creatorId", nullptr},
                     {"extras", "[]"},
                     {"sortOrder", 0},
                     {"number", nullptr},
                     {"archived", 0},
                     {"archivedAt", nullptr},
                     {"archiveSource", nullptr},
                     {"createdAt", "2026-03-01T00:00:00.000Z"},
                     {"updatedAt", "2026-03-01T00:00:00.000Z"}};
  // Overrides come last and may add names the row lacks, which tests use to send unknown columns.
  for (const auto& [name, value] : fields.items()) row[name] = value;
  return row;
}

// The project comes first because the membership and column refer to it, and tests edit it as
// element 0. The membership id is the project id plus "-owner".
std::vector<nlohmann::json> new_project_ops(const std::string& project_id, const std::string& owner_id,
                                            const std::string& name, const std::string& column_id) {
  return {put_op("Project", project_id,
                 {{"uuid", project_id},
                  {"code", nullptr},
                  {"name", name},
                  {"ownerId", owner_id},
                  {"isPersonal", 0},
                  {"archived", 0},
                  {"notes", "[]"},
                  {"createdAt", "2026-03-01T00:00:00.000Z"},
                  {"updatedAt", "2026-03-01T00:00:00.000Z"}}),
          put_op("ProjectMember", project_id + "-owner",
                 {{"uuid", project_id + "-owner"},
                  {"projectId", project_id},
                  {"userId", owner_id},
                  {"permission", "member"},
                  {"createdAt", "2026-03-01T00:00:00.000Z"}}),
          put_op("BoardColumn", column_id,
                 {{"uuid", column_id},
                  {"projectId", project_id},
                  {"name", "Plan"},
                  {"sortOrder", 0},
                  {"boundStatus", "todo"},
                  {"retention", "forever"}})};
}

}  // namespace tessel::backend::testing
