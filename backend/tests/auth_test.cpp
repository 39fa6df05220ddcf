// Accounts over real HTTP: sign-in, the current user, token expiry, sign-out.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWrongCredentials = "邮箱或密码错误";
constexpr const char* kNotSignedIn = "未登录或登录已过期";

using AuthTest = BackendTest;

// The user record from the login answer is kept and compared as a whole with the one from
// /api/auth/me, so a field that appears in, or differs between, just one of the two answers fails
// the test.
TEST_F(AuthTest, SignInAnswersTokenAndUserRecordThatMeRepeats) {
  const auto result = sign_in_result(kOwnerEmail, kOwnerPassword);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  const nlohmann::json body = json_body(result);
  const std::string token = body.at("token");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  const nlohmann::json& user = body.at("user");
  EXPECT_TRUE(user.at("id").is_string());
  EXPECT_FALSE(user.at("id").get<std::string>().empty());
  EXPECT_EQ(user.at("name"), "管理员");
  EXPECT_EQ(user.at("email"), kOwnerEmail);
  EXPECT_TRUE(user.at("avatar").is_null());
  EXPECT_EQ(user.at("createdAt"), "2026-03-01T00:00:00.000Z");
  // count() gives 0 or 1 for an object key, so a sum of zero means that neither spelling of the
  // hash field is present.
  EXPECT_EQ(user.count("password_hash") + user.count("passwordHash"), 0u);

  const auto me_result = me(token);
  ASSERT_TRUE(me_result);
  EXPECT_EQ(me_result->status, 200);
  EXPECT_EQ(json_body(me_result).at("user"), user);
}

TEST_F(AuthTest, EmailMatchesIgnoringCaseAndSurroundingSpace) {
  // The login must find the account despite the capitals, the leading spaces and the trailing tab,
  // and must answer with the stored spelling instead of the typed one.
  const auto result = sign_in_result("  OWNER@Tessel.TEST \t", kOwnerPassword);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200) << result->body;
  EXPECT_EQ(json_body(result).at("user").at("email"), kOwnerEmail);
}

TEST_F(AuthTest, WrongPasswordAndUnknownEmailGetTheSameAnswer) {
  // The second attempt is the right password plus one space: the email is trimmed before matching,
  // but a password has to match exactly.
  const std::pair<std::string, std::string> attempts[] = {
      {kOwnerEmail, "wrong password"},
      {kOwnerEmail, std::string(kOwnerPassword) + " "},
      {"nobody@tessel.test", kOwnerPassword},
  };
  for (const auto& [email, password] : attempts) {
    SCOPED_TRACE(email + " / " + password);
    const auto result = sign_in_result(email, password);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401);
    EXPECT_EQ(json_body(result), (nlohmann::json{{"error", kWrongCredentials}}));
  }
  // Each test gets its own temp folder and so its own database, which is why an absolute count
  // works: no refused attempt may leave a token row behind.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM auth_tokens"), "0");
}

TEST_F(AuthTest, LoginRefusesMissingOrMistypedFields) {
  // A missing, blank or null email counts as not given, while a wrong type or an overlong address
  // (300 + 12 = 312 characters) counts as malformed. The last two bodies are valid JSON but not
  // objects, so they are refused before any field is looked at.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"password":"x"})", "请输入邮箱"},
      {R"({"email":"   ","password":"x"})", "请输入邮箱"},
      {R"({"email":null,"password":"x"})", "请输入邮箱"},
      {R"({"email":42,"password":"x"})", "邮箱格式不正确"},
      {R"({"email":["owner@tessel.test"],"password":"x"})", "邮箱格式不正确"},
      {R"({"email":")" + std::string(300, 'a') + R"(@tessel.test","password":"x"})", "邮箱格式不正确"},
      {R"({"email":"owner@tessel.test"})", "请输入密码"},
      {R"({"email":"owner@tessel.test","password":""})", "请输入密码"},
      {R"({"email":"owner@tessel.test","password":{"$ne":""}})", "密码格式不正确"},
      {R"({"email":"owner@tessel.test","password":"x","remember":"yes"})", "记住登录参数格式不正确"},
      {R"(["owner@tessel.test","x"])", "请求格式错误"},
      {R"("owner@tessel.test")", "请求格式错误"},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(body.substr(0, 80));
    const auto result = post_json("/api/auth/login", body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(json_body(result), (nlohmann::json{{"error", message}}));
  }
}

TEST_F(AuthTest, MeRefusesRequestsWithoutAValidToken) {
  const std::string token = sign_in();
  // nullopt sends no header at all, whereas "" sends an empty one. The real token is reused with
  // an extra character, under other schemes and bare, so those entries can fail only because of
  // how the header is written.
  const std::optional<std::string> authorizations[] = {
      std::nullopt,
      "",
      "Bearer",
      "Bearer ",
      "Bearer not-a-token",
      "Bearer " + std::string(64, 'a'),  // well formed, never issued
      "Bearer " + token + "0",
      "Basic " + token,
      "Token " + token,
      token,
  };
  for (const auto& authorization : authorizations) {
    SCOPED_TRACE(authorization.value_or("(no header)"));
    httplib::Headers headers;
    if (authorization) headers.emplace("Authorization", *authorization);
    const auto result = client().Get("/api/auth/me", headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401);
    EXPECT_EQ(json_body(result), (nlohmann::json{{"error", kNotSignedIn}}));
  }
  // The scheme is case-insensitive.
  const auto lower = client().Get("/api/auth/me", {{"Authorization", "bearer " + token}});
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->status, 200);
}

TEST_F(AuthTest, TokenLastsOneDayOrSevenWhenRemembered) {
  // Both rounds share one database. The second can still expect a count of zero because the
  // expired token of the first has already been deleted.
  for (const bool remember : {false, true}) {
    SCOPED_TRACE(remember ? "remember" : "session");
    clock_->set(kStartTime);
    const std::string token = sign_in(remember);
    const auto lifetime = remember ? std::chrono::hours(24 * 7) : std::chrono::hours(24);

    // For the one-day token this moves 86,399,999 ms ahead and the token still works. One more
    // millisecond reaches the full lifetime and it is refused, so the expiry instant itself is
    // already outside the valid range.
    clock_->advance(std::chrono::duration_cast<std::chrono::milliseconds>(lifetime) - 1ms);
    const auto still_valid = me(token);
    ASSERT_TRUE(still_valid);
    EXPECT_EQ(still_valid->status, 200);

    clock_->advance(1ms);
    const auto expired = me(token);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 401);
    EXPECT_EQ(json_body(expired).at("error"), kNotSignedIn);
    // Refused tokens do not linger in the database.
    EXPECT_EQ(query_text("SELECT COUNT(*) FROM auth_tokens"), "0");
  }
}

TEST_F(AuthTest, SignInClearsOutExpiredTokens) {
  sign_in(false);
  sign_in(false);
  // 25 hours is past the one-day lifetime, hence the explicit false above: sign_in() remembers by
  // default, and those tokens would still be valid. Nobody presents the old tokens again, so the
  // third sign-in has to remove them itself.
  clock_->advance(std::chrono::hours(25));
  sign_in(false);
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM auth_tokens"), "1");
}

TEST_F(AuthTest, LogoutRevokesOnlyThePresentedTokenAndIsIdempotent) {
  const std::string first = sign_in();
  const std::string second = sign_in();
  ASSERT_NE(first, second);

  // The second pass presents a token that is already revoked and must get the same answer as the
  // first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto result = post_json("/api/auth/logout", "", bearer(first));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(json_body(result), (nlohmann::json{{"ok", true}}));
  }
  EXPECT_EQ(me(first)->status, 401);
  EXPECT_EQ(me(second)->status, 200);

  // Signing out without a token also succeeds, and must not touch the other session.
  const auto without_token = post_json("/api/auth/logout", "");
  ASSERT_TRUE(without_token);
  EXPECT_EQ(without_token->status, 200);
  EXPECT_EQ(me(second)->status, 200);
}

TEST_F(AuthTest, DatabaseHoldsNoTokenOrPasswordInTheClear) {
  const std::string token = sign_in();
  const std::string stored = query_text("SELECT token_hash FROM auth_tokens");
  // The stored value is as long as the token itself, so the length proves nothing about hashing;
  // the inequality below does.
  EXPECT_EQ(stored.size(), 64u);
  EXPECT_NE(stored, token);
  const std::string password_hash = query_text("SELECT password_hash FROM users");
  EXPECT_TRUE(password_hash.starts_with("$argon2id$")) << password_hash;
  EXPECT_EQ(password_hash.find(kOwnerPassword), std::string::npos);
}

}  // namespace
}  // namespace tessel::backend::testing
