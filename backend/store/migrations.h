// Schema migrations. Each module lists its own; the backend applies every
// one not yet recorded in `schema_migrations`, in the order given, each in
// its own transaction, so a failure leaves the schema at the last good step.
#pragma once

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

// Applies the pending migrations and returns their ids. Throws
// std::invalid_argument for duplicate or empty ids, SqliteError when a
// migration fails (after rolling that one back).
std::vector<std::string> apply_migrations(Database& db, const std::vector<Migration>& migrations,
                                          const Clock& clock);

}  // namespace tessel::backend
