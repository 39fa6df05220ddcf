#include "backend/store/database.h"

#include <climits>

#include "shared/thread_annotations.h"

namespace tessel::backend {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// More than the threads that run handlers, so readers rarely wait.
constexpr std::size_t kMaxReaders = 16;

[[noreturn]] void fail(sqlite3* db, int code, std::string_view context) {
  const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw SqliteError(code, std::string(context) + ": " + detail);
}

int text_length(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw SqliteError(SQLITE_TOOBIG, "text too long");
  return static_cast<int>(text.size());
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int code = sqlite3_prepare_v2(db_, sql.data(), text_length(sql), &statement_, nullptr);
  if (code != SQLITE_OK) fail(db_, code, "prepare");
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) {
  other.statement_ = nullptr;
}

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

bool Statement::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::column_int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::column_text(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> Statement::column_optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return column_text(column);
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

Database::Database(const std::filesystem::path& file)
    : file_(file), readers_(std::make_unique<ReadPool>(file, kMaxReaders)) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  const int code = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(code, "cannot open " + file.string() + ": " + detail);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    Connection connection(db_);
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
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

// Read-only connections, opened on demand up to a cap; a thread beyond it
// waits for one to come back.
class Database::ReadPool {
 public:
  ReadPool(std::filesystem::path file, std::size_t cap) : file_(std::move(file)), cap_(cap) {}
  ~ReadPool() {
    for (sqlite3* db : all_) sqlite3_close(db);
  }

  sqlite3* take() {
    MutexLock lock(mutex_);
    returned_.wait(lock, [&]() TESSEL_REQUIRES(mutex_) { return !idle_.empty() || all_.size() < cap_; });
    if (!idle_.empty()) {
      sqlite3* db = idle_.back();
      idle_.pop_back();
      return db;
    }
    sqlite3* db = open();
    all_.push_back(db);
    return db;
  }

  void give_back(sqlite3* db) {
    {
      MutexLock lock(mutex_);
      idle_.push_back(db);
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
  std::vector<sqlite3*> all_ TESSEL_GUARDED_BY(mutex_);
  std::vector<sqlite3*> idle_ TESSEL_GUARDED_BY(mutex_);
};

Database::Session::~Session() {
  if (pool_) pool_->give_back(connection_.handle());
}

Database::Session Database::read() {
  sqlite3* db = readers_->take();
  return Session(*readers_, db);
}

Database::~Database() {
  readers_.reset();
  sqlite3_close(db_);
}

}  // namespace tessel::backend
