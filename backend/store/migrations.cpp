/*
 * Brings a database's schema up to date from an ordered list of SQL steps. The ids are checked
 * first; then one writer session is held for the whole run while the bookkeeping table is created
 * or extended and each step gets its own transaction. Inside it, the step's row decides what
 * happens: no row runs the SQL and records it, a row without a hash is given one, and a row with a
 * different hash ends the run with an exception.
 */
#include "backend/store/migrations.h"

#include <sodium.h>

#include <set>
#include <stdexcept>

#include "backend/util/iso_time.h"

namespace tessel::backend {

namespace {

// Runs before the database is touched, so a bad list changes nothing. A repeated id would
// otherwise find the row of its first use and be skipped, or be reported as edited if its SQL
// differs.
void check_ids(const std::vector<Migration>& migrations) {
  std::set<std::string> seen;
  for (const Migration& migration : migrations) {
    if (migration.id.empty()) throw std::invalid_argument("migration without an id");
    if (!seen.insert(migration.id).second) {
      throw std::invalid_argument("migration id listed twice: " + migration.id);
    }
  }
}

// Data folders from before hashes were recorded have the table without the
// column: it is added, and their rows are adopted (hashed) on this start.
void create_or_extend_table(Connection& connection) {
  connection.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " id TEXT PRIMARY KEY,"
      " applied_at TEXT NOT NULL,"
      " sha256 TEXT)");
  // SQLite's ADD COLUMN has no IF NOT EXISTS, so the column is looked up first. Older rows get
  // NULL in it, which is what marks them for adoption.
  Statement columns = connection.prepare("SELECT 1 FROM pragma_table_info('schema_migrations') WHERE name = 'sha256'");
  if (!columns.step()) connection.exec("ALTER TABLE schema_migrations ADD COLUMN sha256 TEXT");
}

// Whether the migration was applied, and the hash recorded for it then
// (none for one applied before hashes were recorded).
struct AppliedRecord {
  bool applied = false;
  std::optional<std::string> sha256;
};

AppliedRecord applied_record(Connection& connection, const std::string& id) {
  Statement query = connection.prepare("SELECT sha256 FROM schema_migrations WHERE id = ?");
  query.bind(1, id);
  if (!query.step()) return {};
  return {true, query.column_optional_text(0)};
}

}  // namespace

std::string migration_sha256(const std::string& sql) {
  // Returns 1 when the library is already initialised, so only a negative result is a failure and
  // calling this for every migration is fine.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(sql.data()), sql.size());
  // Two hex digits per byte and a terminator: a 32-byte digest needs 65 characters.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

EditedMigration::EditedMigration(const std::string& id)
    : std::runtime_error("migration " + id +
                         " was changed after it was applied to this database; a shipped migration must stay as "
                         "it is: put the change in a new migration (or restore " +
                         id + ")"),
      id_(id) {}

std::vector<std::string> apply_migrations(Database& db, const std::vector<Migration>& migrations, const Clock& clock) {
  check_ids(migrations);
  auto session = db.lock();
  session->transaction([&] { create_or_extend_table(*session); });
  std::vector<std::string> applied;
  for (const Migration& migration : migrations) {
    const std::string sha256 = migration_sha256(migration.sql);
    session->transaction([&] {
      // Checked inside the transaction: a second backend on the same file
      // cannot apply the same step twice.
      const AppliedRecord record = applied_record(*session, migration.id);
      if (record.applied) {
        if (!record.sha256) {
          session->prepare("UPDATE schema_migrations SET sha256 = ? WHERE id = ?")
              .bind(1, sha256)
              .bind(2, migration.id)
              .run();
        } else if (*record.sha256 != sha256) {
          throw EditedMigration(migration.id);
        }
        // Leaves only the lambda: the transaction still commits, which keeps an adopted hash, and
        // the loop goes on to the next migration.
        return;
      }
      try {
        session->exec(migration.sql);
      } catch (const SqliteError& error) {
        throw SqliteError(error.code(), "migration " + migration.id + " failed: " + error.what());
      }
      // Written in the same transaction as the migration's SQL, so the schema change and its
      // record are committed together or not at all.
      session->prepare("INSERT INTO schema_migrations (id, applied_at, sha256) VALUES (?, ?, ?)")
          .bind(1, migration.id)
          .bind(2, format_iso_utc(to_unix_ms(clock.now())))
          .bind(3, sha256)
          .run();
      // Runs before COMMIT, but a failed commit throws out of the function, so a caller is never
      // handed the id of a step that was rolled back.
      applied.push_back(migration.id);
    });
  }
  return applied;
}

}  // namespace tessel::backend
