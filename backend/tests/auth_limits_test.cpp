// Refusals at the door over real HTTP: failed sign-ins limited per account
// and per client address, and request bodies that are not declared JSON.
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>

#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Time is moved by hand through the fixture's clock, so windows of minutes pass at once. Each test
// has to start the backend itself before its first attempt. The count of password verifications
// shows whether a refusal came before the costly hashing or after it.
class SignInLimitTest : public BackendTest {
 protected:
  void SetUp() override {}  // each test starts with its own limits

  void start_with(SignInLimits limits) {
    AppOptions options = default_options();
    options.limits.sign_in = limits;
    start(options);
  }

  int attempt(const std::string& email, const std::string& password) const {
    const auto result = sign_in_result(email, password);
    // An ASSERT macro returns without a value and so cannot be used in a function that returns
    // int; this records the failure and the next line gives 0.
    EXPECT_TRUE(result);
    return result ? result->status : 0;
  }

  std::uint64_t verifications() const { return app_->password_hasher().verifications(); }
};

TEST_F(SignInLimitTest, AnAccountIsRefusedAfterItsFailuresUntilTheOldestLeavesTheWindow) {
  // The address limit is set far out of reach, so any 429 here can only come from the account
  // limit. All requests share one client address.
  start_with({.failures_per_account = 5, .failures_per_address = 100, .window = 15min});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(kOwnerEmail, "wrong password"), 401) << i;

  // Refused before any hashing, the right password included, and in any
  // spelling of the address.
  const std::uint64_t hashed = verifications();
  for (const char* email : {kOwnerEmail, " OWNER@tessel.test"}) {
    const auto refused = sign_in_result(email, kOwnerPassword);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(json_body(refused), (json{{"error", "登录失败次数过多，请 15 分钟后再试"}}));
    // The clock has not moved since the first failure, so the whole window is still to wait: 15 ×
    // 60 = 900 seconds.
    EXPECT_EQ(refused->get_header_value("Retry-After"), "900");
  }
  EXPECT_EQ(verifications(), hashed);

  // Other accounts are not held back by this one.
  EXPECT_EQ(attempt("nobody@tessel.test", "wrong password"), 401);

  // One second short of the window the account is still refused, and the message switches from
  // minutes to seconds. At exactly 15 minutes the failures no longer count, and the right password
  // works again.
  clock_->advance(14min + 59s);
  const auto last_second = sign_in_result(kOwnerEmail, kOwnerPassword);
  ASSERT_TRUE(last_second);
  EXPECT_EQ(last_second->status, 429);
  EXPECT_EQ(json_body(last_second).at("error"), "登录失败次数过多，请 1 秒后再试");
  clock_->advance(1s);
  EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), 200);
}

TEST_F(SignInLimitTest, ASuccessfulSignInClearsTheAccountsCount) {
  start_with({.failures_per_account = 3, .failures_per_address = 100, .window = 15min});
  // Each round stays one failure under the limit of 3 before it succeeds. If success did not clear
  // the count, the first failure of the second round would be the third in all, and the attempt
  // after it would get 429 instead of 401.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(attempt(kOwnerEmail, "wrong password"), 401);
    EXPECT_EQ(attempt(kOwnerEmail, "wrong password"), 401);
    EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), 200);
  }
  // The failures that use up the limit are themselves answered 401; only the attempt after them is
  // refused, even with the right password.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt(kOwnerEmail, "wrong password"), 401);
  EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), 429);
}

TEST_F(SignInLimitTest, AnAddressIsRefusedAfterItsFailuresWhateverTheAccounts) {
  start_with({.failures_per_account = 100, .failures_per_address = 4, .window = 40s});
  // Every guess names another account, so no account has more than one failure and only the shared
  // address reaches its limit of 4. The owner, who has not failed at all, is then refused as well.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt("guess" + std::to_string(i) + "@tessel.test", "x"), 401);
  const auto refused = sign_in_result(kOwnerEmail, kOwnerPassword);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(json_body(refused).at("error"), "登录失败次数过多，请 40 秒后再试");
  EXPECT_EQ(refused->get_header_value("Retry-After"), "40");
  clock_->advance(40s);
  EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), 200);
}

TEST_F(SignInLimitTest, ParallelGuessesAreHeldToTheSameNumber) {
  AppOptions options = default_options();
  options.limits.sign_in = {.failures_per_account = 5, .failures_per_address = 100, .window = 15min};
  // The test needs several sign-ins in progress at once. If a failure were counted only after its
  // password was verified, parallel attempts could all pass the check while the count was still
  // below 5.
  options.limits.blocking_threads = 8;
  start(options);

  constexpr int kGuesses = 60;
  // Holds every thread until all 60 have their client and body ready, so the requests go out
  // together rather than spread over the time it takes to start the threads.
  std::latch ready(kGuesses);
  std::mutex mutex;
  std::map<int, int> statuses;
  std::vector<std::thread> guessers;
  for (int i = 0; i < kGuesses; ++i) {
    guessers.emplace_back([&, i] {
      httplib::Client http("127.0.0.1", port_);
      http.set_connection_timeout(30);
      http.set_read_timeout(30);
      const std::string body = json{{"email", kOwnerEmail}, {"password", "guess " + std::to_string(i)}}.dump();
      ready.arrive_and_wait();
      // A burst overflows the listen backlog and some connections are
      // dropped unanswered; they are sent again.
      auto result = http.Post("/api/auth/login", body, "application/json");
      for (int retry = 0; !result && retry < 20; ++retry) {
        result = http.Post("/api/auth/login", body, "application/json");
      }
      const std::lock_guard lock(mutex);
      // A request that never got an answer is filed under its negated error code, which cannot be
      // mistaken for an HTTP status and shows up in the printed map. The map is shared by all the
      // threads, hence the lock; after the joins it is read without one.
      ++statuses[result ? result->status : -static_cast<int>(result.error())];
    });
  }
  for (std::thread& guesser : guessers) guesser.join();
  // Exactly five passwords were checked; a repeat of an attempt whose answer
  // was lost is refused, so fewer than five 401s can come back, never more.
  EXPECT_EQ(app_->password_hasher().verifications(), 5u);
  EXPECT_LE(statuses[401], 5);
  // Each guess must end in one of the two answers, so a guess that failed after all its retries,
  // or got some other status, breaks the sum.
  EXPECT_EQ(statuses[401] + statuses[429], kGuesses) << ::testing::PrintToString(statuses);
}

using JsonContentTypeTest = BackendTest;

TEST_F(JsonContentTypeTest, BodiesMustBeDeclaredJson) {
  const std::string login = json{{"email", kOwnerEmail}, {"password", kOwnerPassword}}.dump();
  // An empty string sends the header with no value, while nullopt leaves the header out. The
  // accepted spellings show that case and quotes do not matter; application/jsonp shows that
  // matching the start of the type is not enough, and the last charset that only UTF-8 may be
  // declared.
  const std::pair<std::optional<std::string>, int> cases[] = {
      {"application/json", 200},
      {"application/json; charset=utf-8", 200},
      {"Application/JSON;charset=\"UTF-8\"", 200},
      {"text/plain", 415},
      {"text/plain; charset=utf-8", 415},
      {"application/x-www-form-urlencoded", 415},
      {"multipart/form-data; boundary=x", 415},
      {"application/jsonp", 415},
      {"application/json; charset=iso-8859-1", 415},
      {"", 415},
      {std::nullopt, 415},
  };
  for (const auto& [type, status] : cases) {
    SCOPED_TRACE(type.value_or("(no header)"));
    // Written out as raw HTTP so that the header reaches the server exactly as listed, without a
    // client library filling in or dropping an empty or absent one.
    const std::string request = "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                (type ? "Content-Type: " + *type + "\r\n" : std::string()) +
                                "Content-Length: " + std::to_string(login.size()) + "\r\nConnection: close\r\n\r\n" +
                                login;
    const RawResponse response = raw_exchange(port_, request);
    EXPECT_EQ(response.status, status) << response.body;
    if (status == 415) {
      EXPECT_EQ(json::parse(response.body), (json{{"error", "请求内容类型必须为 application/json"}}));
    }
  }

  // Every route that reads a body; a DELETE without one needs no type.
  const std::string token = sign_in();
  httplib::Client http = client();
  const auto habit = http.Post("/api/checkin/habits", bearer(token), R"({"name":"喝水"})", "text/plain");
  ASSERT_TRUE(habit);
  EXPECT_EQ(habit->status, 415);
  // The refusal must come before the handler stores anything, even though the body itself is valid
  // JSON.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM checkin_habits"), "0");
  const auto upload = http.Post("/api/powersync/upload", bearer(token), R"({"ops":[]})", "text/plain");
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 415);
  // A 404 rather than a 415 shows that the request got past the content type check to the lookup,
  // which finds nothing because the habit above was never created.
  const auto removal = http.Delete("/api/checkin/habits/1", bearer(token));
  ASSERT_TRUE(removal);
  EXPECT_EQ(removal->status, 404);
}

}  // namespace
}  // namespace tessel::backend::testing
