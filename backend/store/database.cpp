#include "backend/store/database.h"

#include <climits>

#include "shared/thread_annotations.h"

namespace tessel::backend {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// More than the threads that run handlers, so readers rarely wait.
constexpr std::size_t kMaxReaders = 16;
// Distinct statements kept per connection: every fixed query of the
// modules fits with room to spare.
constexpr std::size_t kCachedStatements = 256;

// SQLite counts every allocation under one process-wide mutex unless told
// not to before its first use; nothing here reads the counts, and every
// connection's every allocation would take that mutex.
void configure_sqlite() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

[[noreturn]] void fail(sqlite3* db, int code, std::string_view context) {
  const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw SqliteError(code, std::string(context) + ": " + detail);
}

int text_length(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw SqliteError(SQLITE_TOOBIG, "text too long");
  return static_cast<int>(text.size());
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql, StatementCache* cache) : db_(db), cache_(cache) {
  if (cache_ != nullptr && (statement_ = cache_->take(sql)) != nullptr) return;
  const unsigned flags = cache_ != nullptr ? SQLITE_PREPARE_PERSISTENT : 0;
  const int code = sqlite3_prepare_v3(db_, sql.data(), text_length(sql), flags, &statement_, nullptr);
  if (code != SQLITE_OK) fail(db_, code, "prepare");
}

Statement::~Statement() {
  if (statement_ == nullptr) return;
  if (cache_ == nullptr) {
    sqlite3_finalize(statement_);
    return;
  }
  // Reset ends the statement's read of the database, as finalizing would.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  cache_->give_back(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), cache_(other.cache_) {}

void Statement::check(int code) const {
  if (code != SQLITE_OK) fail(db_, code, "bind");
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  check(sqlite3_bind_text(statement_, index, value.data(), text_length(value), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  check(sqlite3_bind_null(statement_, index));
  return *this;
}

bool Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  fail(db_, code, "step");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::column_int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::column_text(int column) const { return std::string(column_view(column)); }

std::string_view Statement::column_view(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> Statement::column_optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_text(column);
}

sqlite3_stmt* StatementCache::take(std::string_view sql) {
  const auto found = idle_.find(sql);
  if (found == idle_.end()) return nullptr;
  sqlite3_stmt* statement = found->second;
  idle_.erase(found);
  return statement;
}

void StatementCache::give_back(sqlite3_stmt* statement) {
  // A text the cache already holds (the same query used twice at once) or a
  // full cache: this copy is not needed.
  const char* sql = sqlite3_sql(statement);
  if (sql == nullptr || idle_.size() >= capacity_ || !idle_.emplace(sql, statement).second) {
    sqlite3_finalize(statement);
  }
}

void StatementCache::clear() {
  for (const auto& [sql, statement] : idle_) sqlite3_finalize(statement);
  idle_.clear();
}

void Connection::exec(std::string_view sql) {
  const std::string text(sql);  // sqlite3_exec needs a terminated string
  char* message = nullptr;
  const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string detail = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw SqliteError(code, "exec: " + detail);
  }
}

void Connection::rollback() noexcept {
  // Fails harmlessly when SQLite already rolled back on its own.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// A connection and its statements; the statements are finalized first, as
// closing needs.
struct Database::Handle {
  explicit Handle(sqlite3* opened) : db(opened), statements(kCachedStatements) {}
  ~Handle() {
    statements.clear();
    sqlite3_close(db);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  sqlite3* db;
  StatementCache statements;
};

Database::Session::Session(std::mutex& mutex, Handle& handle)
    : lock_(mutex), handle_(&handle), connection_(handle.db, &handle.statements) {}

Database::Session::Session(ReadPool& pool, Handle& handle)
    : pool_(&pool), handle_(&handle), connection_(handle.db, &handle.statements) {}

Database::Database(const std::filesystem::path& file)
    : file_(file), readers_(std::make_unique<ReadPool>(file, kMaxReaders)) {
  configure_sqlite();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    const std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close(db);
    throw SqliteError(code, "cannot open " + file.string() + ": " + detail);
  }
  writer_ = std::make_unique<Handle>(db);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  {
    Connection connection(db);
    Statement journal = connection.prepare("PRAGMA journal_mode=WAL");
    if (!journal.step() || journal.column_text(0) != "wal") {
      throw SqliteError(SQLITE_ERROR, "cannot switch " + file.string() + " to WAL");
    }
    // In WAL mode NORMAL loses at most the last commits on power loss, never
    // consistency.
    // FULL: a commit is on disk (the WAL synced) before it is acknowledged,
    // so an answered write survives power loss, not only a crash. Measured
    // in bench/backend (sync_modes).
    connection.exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;");
  }
}

// Read-only connections, opened on demand up to a cap; a thread beyond it
// waits for one to come back.
class Database::ReadPool {
 public:
  ReadPool(std::filesystem::path file, std::size_t cap) : file_(std::move(file)), cap_(cap) {}

  Handle& take() {
    MutexLock lock(mutex_);
    returned_.wait(lock, [&]() TESSEL_REQUIRES(mutex_) { return !idle_.empty() || all_.size() < cap_; });
    if (!idle_.empty()) {
      Handle* handle = idle_.back();
      idle_.pop_back();
      return *handle;
    }
    all_.push_back(std::make_unique<Handle>(open()));
    return *all_.back();
  }

  void give_back(Handle& handle) {
    {
      MutexLock lock(mutex_);
      idle_.push_back(&handle);
    }
    returned_.notify_one();
  }

 private:
  sqlite3* open() const {
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
      const std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
      sqlite3_close(db);
      throw SqliteError(code, "cannot open " + file_.string() + " for reading: " + detail);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
  }

  std::filesystem::path file_;
  std::size_t cap_;
  Mutex mutex_;
  CondVar returned_;
  std::vector<std::unique_ptr<Handle>> all_ TESSEL_GUARDED_BY(mutex_);
  std::vector<Handle*> idle_ TESSEL_GUARDED_BY(mutex_);
};

Database::Session::~Session() {
  if (pool_) pool_->give_back(*handle_);
}

Database::Session Database::read() { return Session(*readers_, readers_->take()); }

Database::~Database() {
  readers_.reset();
  writer_.reset();
}

}  // namespace tessel::backend
