#include "backend/store/migrations.h"

#include <set>
#include <stdexcept>

#include "backend/util/iso_time.h"

namespace tessel::backend {

namespace {

void check_ids(const std::vector<Migration>& migrations) {
  std::set<std::string> seen;
  for (const Migration& migration : migrations) {
    if (migration.id.empty()) throw std::invalid_argument("migration without an id");
    if (!seen.insert(migration.id).second) {
      throw std::invalid_argument("migration id listed twice: " + migration.id);
    }
  }
}

bool is_applied(Connection& connection, const std::string& id) {
  Statement query = connection.prepare("SELECT 1 FROM schema_migrations WHERE id = ?");
  query.bind(1, id);
  return query.step();
}

}  // namespace

std::vector<std::string> apply_migrations(Database& db, const std::vector<Migration>& migrations,
                                          const Clock& clock) {
  check_ids(migrations);
  auto session = db.lock();
  session->exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " id TEXT PRIMARY KEY,"
      " applied_at TEXT NOT NULL)");
  std::vector<std::string> applied;
  for (const Migration& migration : migrations) {
    session->transaction([&] {
      // Checked inside the transaction: a second backend on the same file
      // cannot apply the same step twice.
      if (is_applied(*session, migration.id)) return;
      try {
        session->exec(migration.sql);
      } catch (const SqliteError& error) {
        throw SqliteError(error.code(), "migration " + migration.id + " failed: " + error.what());
      }
      session->prepare("INSERT INTO schema_migrations (id, applied_at) VALUES (?, ?)")
          .bind(1, migration.id)
          .bind(2, format_iso_utc(to_unix_ms(clock.now())))
          .run();
      applied.push_back(migration.id);
    });
  }
  return applied;
}

}  // namespace tessel::backend
