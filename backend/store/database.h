// The backend's one SQLite file, in WAL mode: one writer connection, taken
// one thread at a time through Database::lock(), and a pool of read-only
// connections through Database::read(), so a heavy reader never waits for
// another user's reads or for the writer (WAL readers see the last commit).
// Neither is held across slow work (password hashing, network writes).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessel::backend {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // True for a UNIQUE, PRIMARY KEY or FOREIGN KEY violation.
  bool is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

 private:
  int code_;
};

// One prepared statement. Parameters are numbered from 1, columns from 0.
// Values always travel as bound parameters, never inside the SQL text.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind_null(int index);

  // Advances to the next row; false when there is none.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool is_null(int column) const;
  std::int64_t column_int(int column) const;
  std::string column_text(int column) const;
  std::optional<std::string> column_optional_text(int column) const;

 private:
  void check(int code) const;

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}

  // Runs SQL text that may hold several statements and binds nothing.
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* handle() const { return db_; }

  // Runs `work` inside BEGIN IMMEDIATE … COMMIT, rolling back when it throws.
  template <class Work>
  auto transaction(Work&& work) -> decltype(work()) {
    exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        exec("COMMIT");
      } else {
        auto result = work();
        exec("COMMIT");
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  void rollback() noexcept;

  sqlite3* db_;
};

class Database {
 public:
  // Opens or creates the file with WAL, foreign keys and a busy timeout.
  // Throws SqliteError.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  class ReadPool;

  // Exclusive use of a connection while the returned value lives. Do not
  // take another on the same thread before it is gone.
  class Session {
   public:
    Session(std::mutex& mutex, sqlite3* db) : lock_(mutex), connection_(db) {}
    Session(ReadPool& pool, sqlite3* db) : pool_(&pool), connection_(db) {}
    ~Session();
    Session(Session&& other) noexcept
        : lock_(std::move(other.lock_)), pool_(std::exchange(other.pool_, nullptr)), connection_(other.connection_) {}
    Session& operator=(Session&&) = delete;
    Connection* operator->() { return &connection_; }
    Connection& operator*() { return connection_; }

   private:
    std::unique_lock<std::mutex> lock_;
    ReadPool* pool_ = nullptr;
    Connection connection_;
  };

  // The writer: everything that changes data, and reads that must see the
  // caller's own uncommitted changes or decide a write.
  Session lock() { return Session(mutex_, db_); }
  // A read-only connection of the pool: one consistent snapshot per
  // transaction (or statement). Writing through it fails.
  Session read();

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<ReadPool> readers_;
};

}  // namespace tessel::backend
