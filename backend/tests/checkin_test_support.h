// Shared by the check-in suites: a signed-in owner, JSON requests, a second
// account for ownership checks, and the clock set by Shanghai wall time.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "backend/auth/password_hasher.h"
#include "backend/auth/user_store.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {

// Gives the check-in suites a signed-in user, a settable Shanghai clock and short helpers for JSON
// requests. The verb helpers all go through `send`, which adds a bearer token and turns the reply
// into this status and JSON body; `create_habit`, `check` and `habit_on` are built on top of them.
// An empty token stands for the owner's, kept in `token_`, and a second account's token is passed
// explicitly. Status 0 with a null body means that no reply arrived.
struct JsonAnswer {
  int status = 0;
  nlohmann::json body;
};

// Fixture base for the suites. A suite that overrides `SetUp` without calling this one has to fill
// `token_` itself, because each request without an explicit token uses it.
class CheckinTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    token_ = sign_in();
  }

  // The instant of `hh:mm:ss` on `day` in Shanghai (UTC+8), e.g. ("2026-01-04", "23:59:59").
  static TimePoint shanghai(const std::string& day, const std::string& time = "12:00:00") {
    std::tm parts{};
    // The text is read as if it were UTC and then moved back by 8 hours, so the machine's own time
    // zone plays no part: 23:59:59 on 2026-01-04 becomes 15:59:59 UTC. Both arguments must follow
    // the format exactly.
    strptime((day + " " + time).c_str(), "%Y-%m-%d %H:%M:%S", &parts);
    return std::chrono::system_clock::from_time_t(timegm(&parts)) - std::chrono::hours(8);
  }
  void set_now(const std::string& day, const std::string& time = "12:00:00") { clock_->set(shanghai(day, time)); }

  JsonAnswer send(const std::string& method, const std::string& path, const nlohmann::json* body = nullptr,
                  const std::string& token = "") const {
    const httplib::Headers headers = bearer(token.empty() ? token_ : token);
    // Only POST and PUT send this text; GET and DELETE ignore a body that was passed.
    const std::string text = body ? body->dump() : "";
    auto http = client();
    const httplib::Result result = [&] {
      if (method == "POST") return http.Post(path.c_str(), headers, text, "application/json");
      if (method == "PUT") return http.Put(path.c_str(), headers, text, "application/json");
      if (method == "DELETE") return http.Delete(path.c_str(), headers);
      return http.Get(path.c_str(), headers);
    }();
    EXPECT_TRUE(result) << method << " " << path;
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and an empty answer returned.
    if (!result) return {};
    return {result->status, json_body(result)};
  }
  JsonAnswer get(const std::string& path, const std::string& token = "") const {
    return send("GET", path, nullptr, token);
  }
  JsonAnswer post(const std::string& path, const nlohmann::json& body, const std::string& token = "") const {
    return send("POST", path, &body, token);
  }
  JsonAnswer put(const std::string& path, const nlohmann::json& body, const std::string& token = "") const {
    return send("PUT", path, &body, token);
  }
  JsonAnswer del(const std::string& path, const std::string& token = "") const {
    return send("DELETE", path, nullptr, token);
  }

  // Creates a habit and returns its id.
  std::int64_t create_habit(const std::string& name, const std::string& period, int target) {
    const JsonAnswer answer =
        post("/api/checkin/habits",
             {{"name", name}, {"period", period}, {"target", target}, {"color", "#1677ff"}, {"note", ""}});
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.body.at("item").at("id").get<std::int64_t>();
  }

  // Sends one request per check. A failed ASSERT ends only this helper; the calling test runs on.
  void check(std::int64_t id, const std::string& date, int times = 1) {
    for (int i = 0; i < times; ++i) {
      const JsonAnswer answer = post("/api/checkin/habits/" + std::to_string(id) + "/check", {{"date", date}});
      ASSERT_EQ(answer.status, 200) << date << " " << answer.body;
    }
  }

  // The habit's record in the day detail of `date`.
  nlohmann::json habit_on(std::int64_t id, const std::string& date) {
    const JsonAnswer answer = get("/api/checkin/habits?date=" + date);
    EXPECT_EQ(answer.status, 200) << answer.body;
    for (const auto& item : answer.body.at("items")) {
      if (item.at("id") == id) return item;
    }
    // The null returned after this failure makes a caller's `.at()` throw, which ends the test
    // there.
    ADD_FAILURE() << "habit " << id << " missing on " << date;
    return {};
  }

  // Signs in a second account and returns its token.
  std::string other_user_token() {
    // The account is written straight to the store, with the cheapest hash cost to keep the test
    // quick, and then signs in over HTTP like any user. `token_` stays the owner's.
    const PasswordHasher hasher(PasswordHashCost::minimal());
    UserStore users(app_->database(), *clock_);
    users.create({"另一位用户", "other@tessel.test", hasher.hash("other password")});
    const auto result = sign_in_result("other@tessel.test", "other password");
    EXPECT_TRUE(result && result->status == 200);
    return json_body(result).value("token", "");
  }

  // The owner's token. A test that moves the clock out of its validity must assign a new one from
  // `sign_in()`.
  std::string token_;
};

}  // namespace tessel::backend::testing
