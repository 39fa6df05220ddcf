// The backend's one SQLite file. A single connection serves every thread,
// one user at a time through Database::lock(); statements are short, so the
// lock is never held across slow work (password hashing, network writes).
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

  // Exclusive use of the connection while the returned value lives. Do not
  // lock again on the same thread before it is gone.
  class Session {
   public:
    Session(std::mutex& mutex, sqlite3* db) : lock_(mutex), connection_(db) {}
    Connection* operator->() { return &connection_; }
    Connection& operator*() { return connection_; }

   private:
    std::unique_lock<std::mutex> lock_;
    Connection connection_;
  };

  Session lock() { return Session(mutex_, db_); }

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace tessel::backend
