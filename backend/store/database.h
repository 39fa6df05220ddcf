// The backend's one SQLite file, in WAL mode: one writer connection, taken
// one thread at a time through Database::lock(), and a pool of read-only
// connections through Database::read(), so a heavy reader never waits for
// another user's reads or for the writer (WAL readers see the last commit).
// Neither is held across slow work (password hashing, network writes).
// Every connection keeps its prepared statements for reuse: preparing costs
// more than running the small queries most requests make.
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
#include <unordered_map>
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

class StatementCache;

// One prepared statement. Parameters are numbered from 1, columns from 0.
// Values always travel as bound parameters, never inside the SQL text.
class Statement {
 public:
  // With a cache, a statement of the same text is taken from it when one is
  // idle there, and goes back to it (reset, bindings cleared) when done.
  Statement(sqlite3* db, std::string_view sql, StatementCache* cache = nullptr);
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
  // Ready to run again with new bindings: a query run once per item of a
  // list is prepared once, not once per item.
  void reset();

  bool is_null(int column) const;
  std::int64_t column_int(int column) const;
  std::string column_text(int column) const;
  // The text without a copy; valid until the next step, reset or read of
  // the same column as another type.
  std::string_view column_view(int column) const;
  std::optional<std::string> column_optional_text(int column) const;

 private:
  void check(int code) const;

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  StatementCache* cache_ = nullptr;
};

// Idle prepared statements of one connection, by their SQL text; used only
// by the thread holding the connection. Statements beyond the capacity (SQL
// built with a varying number of parameters, say) are not kept.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // An idle statement of exactly this text, now the caller's; null if none.
  sqlite3_stmt* take(std::string_view sql);
  // Takes back a statement the caller is done with, or finalizes it.
  void give_back(sqlite3_stmt* statement);
  // Finalizes every idle statement (before closing the connection).
  void clear();
  std::size_t size() const { return idle_.size(); }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::size_t capacity_;
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> idle_;
};

class Connection {
 public:
  explicit Connection(sqlite3* db, StatementCache* cache = nullptr) : db_(db), cache_(cache) {}

  // Runs SQL text that may hold several statements and binds nothing.
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql, cache_); }
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* handle() const { return db_; }

  // Runs `work` inside BEGIN IMMEDIATE … COMMIT, rolling back when it throws.
  template <class Work>
  auto transaction(Work&& work) -> decltype(work()) {
    return enclosed("BEGIN IMMEDIATE", std::forward<Work>(work));
  }

  // Runs `work` inside one read transaction (BEGIN … COMMIT), so all its
  // statements see the same snapshot.
  template <class Work>
  auto snapshot(Work&& work) -> decltype(work()) {
    return enclosed("BEGIN", std::forward<Work>(work));
  }

 private:
  template <class Work>
  auto enclosed(std::string_view begin, Work&& work) -> decltype(work()) {
    prepare(begin).run();
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        prepare("COMMIT").run();
      } else {
        auto result = work();
        prepare("COMMIT").run();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }
  void rollback() noexcept;

  sqlite3* db_;
  StatementCache* cache_;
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
  struct Handle;  // a connection and its statement cache

  class Session {
   public:
    Session(std::mutex& mutex, Handle& handle);
    Session(ReadPool& pool, Handle& handle);
    ~Session();
    Session(Session&& other) noexcept
        : lock_(std::move(other.lock_)),
          pool_(std::exchange(other.pool_, nullptr)),
          handle_(other.handle_),
          connection_(other.connection_) {}
    Session& operator=(Session&&) = delete;
    Connection* operator->() { return &connection_; }
    Connection& operator*() { return connection_; }

   private:
    std::unique_lock<std::mutex> lock_;
    ReadPool* pool_ = nullptr;
    Handle* handle_;
    Connection connection_;
  };

  // The writer: everything that changes data, and reads that must see the
  // caller's own uncommitted changes or decide a write.
  Session lock() { return Session(mutex_, *writer_); }
  // A read-only connection of the pool: one consistent snapshot per
  // transaction (or statement). Writing through it fails.
  Session read();

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  std::unique_ptr<Handle> writer_;
  std::unique_ptr<ReadPool> readers_;
};

}  // namespace tessel::backend
