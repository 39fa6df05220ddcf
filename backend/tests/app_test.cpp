// Start-up of the whole backend: seeding the default account and restarts on
// an existing data folder.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

using AppTest = BackendTest;

TEST_F(AppTest, RestartKeepsAccountsAndTokensAndSkipsAppliedMigrations) {
  const std::string token = sign_in();
  // Joins each migration's id with the time it was applied, so one comparison notices a step that
  // was added, lost or recorded again.
  const std::string migrations_before =
      query_text("SELECT group_concat(id || '@' || applied_at) FROM schema_migrations");
  ASSERT_FALSE(migrations_before.empty());

  // Without moving the clock, a migration recorded again on restart could carry the same time and
  // go unnoticed.
  clock_->advance(std::chrono::hours(1));
  restart();
  EXPECT_EQ(query_text("SELECT group_concat(id || '@' || applied_at) FROM schema_migrations"), migrations_before);
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM users"), "1");
  const auto result = me(token);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
}

TEST_F(AppTest, DefaultAccountIsSeededOnlyIntoAnEmptyDatabase) {
  // Another configured password later must not reset the account.
  stop();
  AppOptions options = default_options();
  options.default_account = DefaultAccount{"someone-else@tessel.test", "another password"};
  start(options);
  // The data folder was kept, so the owner is already in it: the new default account must be
  // ignored completely, neither added beside the owner nor replacing it.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM users"), "1");
  EXPECT_EQ(sign_in_result("someone-else@tessel.test", "another password")->status, 401);
  EXPECT_EQ(sign_in_result(kOwnerEmail, kOwnerPassword)->status, 200);
}

TEST_F(AppTest, WithoutADefaultAccountNobodyIsSeeded) {
  stop();
  // The fixture has already seeded the owner into this folder, so it has to go for the database to
  // start empty. It is removed only after the stop, when the backend no longer has its files open.
  std::filesystem::remove_all(data_.path() / "data");
  AppOptions options = default_options();
  options.default_account.reset();
  start(options);
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM users"), "0");
  EXPECT_EQ(sign_in_result(kOwnerEmail, kOwnerPassword)->status, 401);
}

TEST_F(AppTest, UnusableFoldersStopTheStartWithAReadableError) {
  stop();
  AppOptions bad_ui = default_options();
  bad_ui.ui_dir = data_.path() / "no-ui-here";
  EXPECT_THROW(App{bad_ui}, std::runtime_error);

  write_file(data_.path() / "a-file", "x");
  AppOptions bad_data = default_options();
  // A regular file stands where a parent directory would have to be, so creating the folder fails
  // whatever rights the test runs with.
  bad_data.data_dir = data_.path() / "a-file" / "data";
  try {
    App app(bad_data);
    FAIL() << "started on an impossible data folder";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("data folder"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tessel::backend::testing
