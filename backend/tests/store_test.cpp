// The SQLite store: connection settings and ordered, transactional migrations.
#include <gtest/gtest.h>

#include "backend/store/database.h"
#include "backend/store/migrations.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

// Exercises the store on a real SQLite file in a temporary folder: its connection settings, its
// migrations and the rollback of a failed transaction. The tests change the database through
// apply_migrations or a locked session, then read one value back as text with single_text, which
// yields "(no row)" for an empty result. Opening the same path again after the first handle is
// gone plays the part of a restart. single_text takes the lock itself, so a test that holds a
// session ends that block first.
std::string single_text(Database& db, const std::string& sql) {
  auto session = db.lock();
  Statement statement = session->prepare(sql);
  return statement.step() ? statement.column_text(0) : std::string("(no row)");
}

class StoreTest : public ::testing::Test {
 protected:
  // Each call opens the same path, so a later handle sees what an earlier one committed.
  std::unique_ptr<Database> open() { return std::make_unique<Database>(folder_.path() / "tessel.db"); }

  TempDir folder_;
  // A manual clock makes applied_at predictable, so the test can compare the full timestamp.
  ManualClock clock_{kStartTime};
};

TEST_F(StoreTest, OpensInWalModeWithForeignKeysEnforced) {
  auto db = open();
  EXPECT_EQ(single_text(*db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(single_text(*db, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(single_text(*db, "PRAGMA busy_timeout"), "5000");
}

TEST_F(StoreTest, MigrationsApplyOnceInTheirOrderAcrossReopens) {
  std::vector<Migration> migrations = {
      {"notes/001_table", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"},
      {"notes/002_column", "ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0"},
  };
  {
    // The block destroys this handle, so the next open has only the file to tell it what was
    // applied.
    auto db = open();
    // The result lists the ids applied by this call, in order, not all those on record; that is
    // why the same list gives an empty result after reopening.
    EXPECT_EQ(apply_migrations(*db, migrations, clock_),
              (std::vector<std::string>{"notes/001_table", "notes/002_column"}));
    EXPECT_EQ(single_text(*db, "SELECT applied_at FROM schema_migrations WHERE id = 'notes/001_table'"),
              "2026-03-01T00:00:00.000Z");
  }
  auto db = open();
  EXPECT_TRUE(apply_migrations(*db, migrations, clock_).empty());

  migrations.push_back({"notes/003_index", "CREATE INDEX notes_pinned ON notes (pinned)"});
  // Two of the three are already recorded, so only the appended one runs. Running 001 again would
  // fail, as its table exists.
  EXPECT_EQ(apply_migrations(*db, migrations, clock_), (std::vector<std::string>{"notes/003_index"}));
  EXPECT_EQ(single_text(*db, "SELECT COUNT(*) FROM schema_migrations"), "3");
  EXPECT_EQ(single_text(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'notes_pinned'"), "1");
}

TEST_F(StoreTest, FailedMigrationIsRolledBackAndStopsTheRest) {
  // The second migration creates a table and then fails on its next statement, so the rollback has
  // real work to undo. The third is valid and would succeed if the run went on.
  const std::vector<Migration> migrations = {
      {"a/001", "CREATE TABLE first_table (x INTEGER)"},
      {"a/002", "CREATE TABLE half_done (x INTEGER); INSERT INTO no_such_table VALUES (1)"},
      {"a/003", "CREATE TABLE never_reached (x INTEGER)"},
  };
  auto db = open();
  try {
    apply_migrations(*db, migrations, clock_);
    // Reached only when nothing was thrown; without it the test would pass by skipping the catch
    // block.
    FAIL() << "the broken migration was accepted";
  } catch (const SqliteError& error) {
    EXPECT_NE(std::string(error.what()).find("a/002"), std::string::npos) << error.what();
  }
  // The first migration stays recorded, so each one commits by itself and a later failure does not
  // undo it.
  EXPECT_EQ(single_text(*db, "SELECT group_concat(id) FROM schema_migrations"), "a/001");
  EXPECT_EQ(single_text(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('half_done', 'never_reached')"), "0");
  // The connection is usable again afterwards.
  EXPECT_EQ(single_text(*db, "SELECT COUNT(*) FROM first_table"), "0");
}

TEST_F(StoreTest, AnAppliedMigrationThatWasEditedStopsEverythingAfterIt) {
  std::vector<Migration> migrations = {
      {"notes/001_table", "CREATE TABLE notes (id INTEGER PRIMARY KEY)"},
      {"notes/002_column", "ALTER TABLE notes ADD COLUMN body TEXT"},
  };
  auto db = open();
  apply_migrations(*db, migrations, clock_);
  EXPECT_EQ(single_text(*db, "SELECT sha256 FROM schema_migrations WHERE id = 'notes/002_column'"),
            migration_sha256(migrations[1].sql));

  // Only the text of an applied migration changes; the table itself is untouched. The new third
  // migration is valid, so its missing index below shows that the mismatch stopped the run before
  // it.
  migrations[0].sql = "CREATE TABLE notes (id INTEGER PRIMARY KEY, pinned INTEGER)";
  migrations.push_back({"notes/003_index", "CREATE INDEX notes_body ON notes (body)"});
  try {
    apply_migrations(*db, migrations, clock_);
    FAIL() << "the edited migration was accepted";
  } catch (const EditedMigration& error) {
    EXPECT_EQ(error.id(), "notes/001_table");
    EXPECT_NE(std::string(error.what()).find("migration notes/001_table was changed after it was applied"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(single_text(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'notes_body'"), "0");
}

TEST_F(StoreTest, DatabasesFromBeforeHashesAreAdoptedThenHeldToThem) {
  const std::vector<Migration> migrations = {{"notes/001_table", "CREATE TABLE notes (id INTEGER PRIMARY KEY)"}};
  {
    // As an older backend left it: no hash column.
    auto db = open();
    auto session = db->lock();
    // This table has two columns, which the INSERT below relies on, as it names none.
    session->exec("CREATE TABLE schema_migrations (id TEXT PRIMARY KEY, applied_at TEXT NOT NULL)");
    session->exec(migrations[0].sql);
    session->exec("INSERT INTO schema_migrations VALUES ('notes/001_table', '2025-01-01T00:00:00.000Z')");
  }
  auto db = open();
  // Nothing runs again, since the id is on record; the missing hash is filled in from the SQL
  // supplied now. From then on a different text under the same id is refused.
  EXPECT_TRUE(apply_migrations(*db, migrations, clock_).empty());
  EXPECT_EQ(single_text(*db, "SELECT sha256 FROM schema_migrations"), migration_sha256(migrations[0].sql));

  const std::vector<Migration> edited = {{"notes/001_table", "CREATE TABLE notes (id TEXT PRIMARY KEY)"}};
  EXPECT_THROW(apply_migrations(*db, edited, clock_), EditedMigration);
}

TEST_F(StoreTest, DuplicateOrEmptyIdsAreRefusedBeforeAnythingRuns) {
  auto db = open();
  // Both lists begin with a valid migration and go wrong in the second entry. That t1 does not
  // exist afterwards shows the whole list is checked before any SQL runs.
  const std::vector<std::vector<Migration>> bad_lists = {
      {{"x/001", "CREATE TABLE t1 (x)"}, {"x/001", "CREATE TABLE t2 (x)"}},
      {{"x/001", "CREATE TABLE t1 (x)"}, {"", "CREATE TABLE t2 (x)"}},
  };
  for (const auto& list : bad_lists) {
    EXPECT_THROW(apply_migrations(*db, list, clock_), std::invalid_argument);
  }
  EXPECT_EQ(single_text(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 't1'"), "0");
}

TEST_F(StoreTest, TransactionRollsBackWhenTheWorkThrows) {
  auto db = open();
  db->lock()->exec("CREATE TABLE t (x INTEGER)");
  {
    auto session = db->lock();
    // The insert succeeds before the throw, so the count of 0 below comes from the rollback. The
    // exception also has to pass through transaction to the caller unchanged.
    EXPECT_THROW(session->transaction([&] {
      // SQLite numbers its parameters from 1, not 0.
      session->prepare("INSERT INTO t VALUES (?)").bind(1, std::int64_t{1}).run();
      throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
  }
  EXPECT_EQ(single_text(*db, "SELECT COUNT(*) FROM t"), "0");
}

}  // namespace
}  // namespace tessel::backend::testing
