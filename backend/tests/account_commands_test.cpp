// The account commands of the real executable, run against the data folder
// of a backend that is serving meanwhile, as a user would run them.
#include <gtest/gtest.h>

#include "ota_test_support.h"

namespace tessel::backend::testing {
namespace {

constexpr const char* kPasswordRule = "a password needs at least 8 characters and at most 1024 bytes";

// Each command runs as its own process on the data folder the fixture's backend has open, so a
// test can check both the command's output and what the serving backend makes of the change.
// Passwords are passed as standard input, not as arguments.
class AccountCommandTest : public BackendTest {
 protected:
  std::string data_dir() const { return (data_.path() / "data").string(); }
  ProcessResult account(const std::vector<std::string>& args, const std::string& input = "") const {
    std::vector<std::string> full{"account"};
    full.insert(full.end(), args.begin(), args.end());
    return run_backend(full, input);
  }
  // Gives 0 when no HTTP answer came back, so a lost connection fails the comparison in the test
  // instead of dereferencing an empty result.
  int sign_in_status(const std::string& email, const std::string& password) const {
    const auto result = sign_in_result(email, password);
    return result ? result->status : 0;
  }
};

TEST_F(AccountCommandTest, AddCreatesAnAccountThatCanSignIn) {
  // The spaces around the address must be dropped while its capitals survive in the output; the
  // sign-in below then uses lower case and must still find the account.
  const ProcessResult added = account({"add", " Mei@Tessel.test ", "小梅", "--data", data_dir()}, "mei's password\n");
  ASSERT_EQ(added.exit_code, 0) << added.err;
  EXPECT_EQ(added.out, "added the account Mei@Tessel.test (小梅)\n");
  EXPECT_EQ(added.out.find("mei's password"), std::string::npos);

  const auto result = sign_in_result("mei@tessel.test", "mei's password");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  EXPECT_EQ(json_body(result).at("user").at("name"), "小梅");
  // Read straight from the database: what is stored must be an encoded Argon2id hash, not the
  // password.
  EXPECT_TRUE(query_text("SELECT password_hash FROM users WHERE name = '小梅'").starts_with("$argon2id$"));
}

TEST_F(AccountCommandTest, PasswdChangesThePasswordAndSignsOutEverySession) {
  const std::string token = sign_in();
  // Fetched before the password changes, so the test can show below that this token is refused
  // afterwards too, not only the session it came from.
  const std::string sync =
      json_body(client().Post("/api/powersync/token", bearer(token), "", "application/json")).at("token");

  const ProcessResult changed = account({"passwd", kOwnerEmail, "--data=" + data_dir()}, "a new password\r\n");
  ASSERT_EQ(changed.exit_code, 0) << changed.err;
  // Only the one sign-in above counts as a session; the sync token derived from it does not add to
  // the number.
  EXPECT_EQ(changed.out, std::string("changed the password of ") + kOwnerEmail + "; signed out 1 session\n");

  EXPECT_EQ(me(token)->status, 401);
  const auto checkpoint =
      client().Get("/write-checkpoint2.json?client_id=device", {{"Authorization", "Token " + sync}});
  ASSERT_TRUE(checkpoint);
  EXPECT_EQ(checkpoint->status, 401);
  EXPECT_EQ(sign_in_status(kOwnerEmail, kOwnerPassword), 401);
  EXPECT_EQ(sign_in_status(kOwnerEmail, "a new password"), 200);  // the line break is not part of it
}

// Exit code 1 stands for a well-formed command that is refused because of the password or the
// existing accounts, 2 for arguments that are themselves wrong. All cases run against the same
// database, so the checks after the loop cover them together.
TEST_F(AccountCommandTest, RefusalsSayWhatIsWrongAndChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string message;  // part of standard error
  };
  const std::string data = data_dir();
  // The password cases sit at the edges of the rule. The Chinese one has 6 characters but 18 bytes
  // in UTF-8, so its refusal shows that the minimum counts characters; the run of 1025 one-byte
  // letters is a single byte over the maximum. The capitalised owner address must collide with the
  // existing account despite its case.
  const Case cases[] = {
      {{"add", "new@tessel.test", "新人", "--data", data}, "", 1, kPasswordRule},
      {{"add", "new@tessel.test", "新人", "--data", data}, "\n", 1, kPasswordRule},
      {{"add", "new@tessel.test", "新人", "--data", data}, "short\n", 1, kPasswordRule},
      {{"add", "new@tessel.test", "新人", "--data", data}, "七个字的密码\n", 1, kPasswordRule},
      {{"add", "new@tessel.test", "新人", "--data", data}, std::string(1025, 'x') + "\n", 1, kPasswordRule},
      {{"add", "OWNER@tessel.test", "重名", "--data", data}, "long enough\n", 1, "already exists"},
      {{"passwd", "nobody@tessel.test", "--data", data}, "long enough\n", 1, "no account with the e-mail"},
      // The password never travels on the command line.
      {{"passwd", kOwnerEmail, "long enough", "--data", data}, "", 2, "EMAIL only"},
      {{"add", "new@tessel.test", "--data", data}, "long enough\n", 2, "EMAIL and NAME"},
      {{"add", "not-an-address", "新人", "--data", data}, "long enough\n", 2, "not a valid e-mail"},
      {{"add", "new@tessel.test", " ", "--data", data}, "long enough\n", 2, "NAME needs"},
      {{"add", "new@tessel.test", "新人"}, "long enough\n", 2, "--data DIR is required"},
      {{"rename", "new@tessel.test", "--data", data}, "", 2, "unknown account action"},
  };
  for (const Case& c : cases) {
    // The input is cut to 20 bytes so that the 1025-letter password does not flood the failure
    // output.
    SCOPED_TRACE(c.args.at(0) + " " + c.args.at(1) + " / " + c.input.substr(0, 20));
    const ProcessResult result = account(c.args, c.input);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Still one user means no refused add left a row behind, and the old password working means no
  // refused passwd replaced it.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM users"), "1");
  EXPECT_EQ(sign_in_status(kOwnerEmail, kOwnerPassword), 200);
}

}  // namespace
}  // namespace tessel::backend::testing
