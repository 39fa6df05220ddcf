// Schema migrations. Each module lists its own; the backend applies every
// one not yet recorded in `schema_migrations`, in the order given, each in
// its own transaction, so a failure leaves the schema at the last good step.
// The SHA-256 of each applied migration's SQL is recorded with it, so a
// shipped migration edited afterwards is caught instead of silently leaving
// old databases with a schema the code no longer describes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

struct Migration {
  // Unique and never changed once shipped, e.g. "auth/001_users".
  std::string id;
  // One or more SQL statements; may not change PRAGMAs that need to run
  // outside a transaction.
  std::string sql;
};

// An applied migration whose SQL is no longer what was applied.
class EditedMigration : public std::runtime_error {
 public:
  explicit EditedMigration(const std::string& id);
  const std::string& id() const { return id_; }

 private:
  std::string id_;
};

// The hex SHA-256 of a migration's SQL, as recorded.
std::string migration_sha256(const std::string& sql);

// Applies the pending migrations and returns their ids. Applied migrations
// recorded without a hash (databases from before hashes were recorded) are
// adopted: their hash is recorded now. Throws std::invalid_argument for
// duplicate or empty ids, EditedMigration when an applied migration's SQL
// changed (before anything after it runs), SqliteError when a migration
// fails (after rolling that one back).
std::vector<std::string> apply_migrations(Database& db, const std::vector<Migration>& migrations, const Clock& clock);

}  // namespace tessel::backend
