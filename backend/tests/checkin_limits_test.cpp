// The check-in caps under concurrent requests over real HTTP: a burst of
// writes that starts just below a cap ends exactly at it, never above.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

#include "backend/checkin/checkin_messages.h"
#include "checkin_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;

class CheckinLimitsTest : public CheckinTest {
 protected:
  AppOptions default_options() const {
    AppOptions options = CheckinTest::default_options();
    options.limits.io_threads = 8;  // requests handled in parallel, so they can race
    options.limits.worker_threads = 8;
    return options;
  }
  void SetUp() override {
    start(default_options());
    token_ = sign_in();
    owner_id_ = query_text("SELECT id FROM users");
  }

  // Runs `sql`, its ?1 (if any) bound to the owner's id.
  void seed(const std::string& sql) {
    auto session = app_->database().lock();
    Statement statement = session->prepare(sql);
    if (sql.find("?1") != std::string::npos) statement.bind(1, owner_id_);
    statement.run();
  }

  struct Burst {
    int succeeded = 0;
    int refused = 0;
    std::set<std::string> refusals;
  };

  // Sends `count` copies of POST `path` at once, each on its own connection.
  Burst fire(int count, const std::string& path, const json& body) {
    std::latch ready(count);
    std::mutex mutex;
    Burst burst;
    std::vector<std::thread> senders;
    for (int i = 0; i < count; ++i) {
      senders.emplace_back([&] {
        httplib::Client http("127.0.0.1", port_);
        http.set_connection_timeout(30);
        http.set_read_timeout(30);
        ready.arrive_and_wait();
        // A burst overflows the listen backlog and some connections are
        // dropped unanswered; they are sent again. A repeat can only add
        // attempts, which the cap must refuse all the same.
        auto result = http.Post(path.c_str(), bearer(token_), body.dump(), "application/json");
        for (int retry = 0; !result && retry < 20; ++retry) {
          result = http.Post(path.c_str(), bearer(token_), body.dump(), "application/json");
        }
        const std::lock_guard lock(mutex);
        if (result && (result->status == 200 || result->status == 201)) {
          ++burst.succeeded;
        } else {
          ++burst.refused;
          burst.refusals.insert(result ? std::to_string(result->status) + " " + result->body
                                       : "no answer: " + httplib::to_string(result.error()));
        }
      });
    }
    for (std::thread& sender : senders) sender.join();
    return burst;
  }

  std::string owner_id_;
};

// INSERT of `rows` rows of the same values (`i` numbers them from 1).
std::string repeat_insert(const std::string& table_and_columns, const std::string& values, int rows) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
         ") INSERT INTO " + table_and_columns + " SELECT " + values + " FROM n";
}

std::string refusal(const char* message) { return "400 " + json{{"error", message}}.dump(); }

TEST_F(CheckinLimitsTest, ConcurrentHabitCreationsStopAtTheActiveCap) {
  const Burst burst = fire(220, "/api/checkin/habits", {{"name", "喝水"}, {"period", "day"}, {"target", 1}});
  EXPECT_EQ(burst.succeeded, 200);
  EXPECT_EQ(burst.refusals, std::set<std::string>{refusal(checkin::kMessageTooManyHabits)});
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM checkin_habits WHERE archived_at IS NULL"), "200");
}

TEST_F(CheckinLimitsTest, ConcurrentWritesNearACapEndExactlyAtIt) {
  const std::string habit = std::to_string(create_habit("喝水", "day", 1));
  const std::string list =
      std::to_string(post("/api/checklists", {{"title", "出门"}}).body.at("item").at("id").get<int>());

  struct Case {
    const char* name;
    std::string seed_sql;  // ?1 is the owner's id
    int burst;
    std::string path;
    json body;
    const char* message;
    std::string count_sql;
    const char* cap;
  };
  const Case cases[] = {
      {"checks of one day",
       repeat_insert("checkin_checks (habit_id, day, note, created_at)", habit + ", '2026-03-01', '', 0", 990),
       128,
       "/api/checkin/habits/" + habit + "/check",
       {{"date", "2026-03-01"}},
       checkin::kMessageTooManyChecks,
       "SELECT COUNT(*) FROM checkin_checks WHERE habit_id = " + habit,
       "999"},
      {"checklists",
       repeat_insert("checklists (user_id, title, created_at, updated_at)", "?1, 'x', 0, 0", 479),
       64,
       "/api/checklists",
       {{"title", "新清单"}},
       checkin::kMessageTooManyChecklists,
       "SELECT COUNT(*) FROM checklists",
       "500"},
      {"checklist items",
       repeat_insert("checklist_items (checklist_id, title, position)", list + ", 'x', i", 190),
       64,
       "/api/checklists/" + list + "/items",
       {{"title", "钥匙"}},
       checkin::kMessageTooManyItems,
       "SELECT COUNT(*) FROM checklist_items WHERE checklist_id = " + list,
       "200"},
      {"templates",
       repeat_insert("checklist_templates (user_id, name, created_at, updated_at)", "?1, 'x', 0, 0", 190),
       64,
       "/api/checklists/templates",
       {{"name", "模板"}, {"items", {{{"title", "一"}}}}},
       checkin::kMessageTooManyTemplates,
       "SELECT COUNT(*) FROM checklist_templates WHERE user_id IS NOT NULL",
       "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seed(c.seed_sql);
    const Burst burst = fire(c.burst, c.path, c.body);
    EXPECT_EQ(burst.refusals, std::set<std::string>{refusal(c.message)});
    EXPECT_EQ(query_text(c.count_sql), c.cap);
  }
}

}  // namespace
}  // namespace tessel::backend::testing
