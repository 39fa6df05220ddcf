// The check-in export: every habit (archived ones too) with every check, and
// every checklist with its items, of the signed-in user only.
#include <gtest/gtest.h>

#include "checkin_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;
using CheckinExportTest = CheckinTest;

// Seeds habits, checks and a checklist through the HTTP API for the signed-in owner, plus one
// habit with one check for a second account, then reads the export as each user and compares the
// JSON. The clock is set first and a new token fetched, since every later request depends on both.
// Each account must see its own rows and none of the other's. A separate test sends the request
// without a token.
TEST_F(CheckinExportTest, HoldsAllOfTheUsersHabitsChecksAndChecklistsAndNobodyElses) {
  set_now("2026-03-10");
  token_ = sign_in();  // the fixture's first token is not valid at this moment
  const std::int64_t run = create_habit("跑步", "day", 2);
  const std::int64_t read = create_habit("读书", "week", 1);
  check(run, "2026-03-09", 2);
  check(run, "2026-03-10");
  check(read, "2026-03-08");
  // Posted by hand because the `check` helper sends only a date, and this check needs a note to
  // look for in the export.
  ASSERT_EQ(post("/api/checkin/habits/" + std::to_string(read) + "/check", {{"date", "2026-03-10"}, {"note", "第三章"}})
                .status,
            200);
  ASSERT_EQ(del("/api/checkin/habits/" + std::to_string(read)).status, 200);  // archived: it has checks
  const JsonAnswer list = post("/api/checklists", {{"title", "出门"}, {"scene", "日常"}});
  ASSERT_EQ(list.status, 201) << list.body;
  const std::string list_path = "/api/checklists/" + list.body.at("item").at("id").dump();
  ASSERT_EQ(post(list_path + "/items", {{"title", "钥匙"}}).status, 201);
  ASSERT_EQ(post(list_path + "/items", {{"title", "手机"}, {"note", "充满电"}}).status, 201);

  const std::string other = other_user_token();
  // `create_habit` signs its request with the owner's token, so the second account's habit is
  // created with an explicit one.
  const std::int64_t theirs = [&] {
    const JsonAnswer answer = post("/api/checkin/habits",
                                   {{"name", "别人的"}, {"period", "day"}, {"target", 1}, {"color", "#1677ff"}}, other);
    return answer.body.at("item").at("id").get<std::int64_t>();
  }();
  ASSERT_EQ(post("/api/checkin/habits/" + std::to_string(theirs) + "/check", {{"date", "2026-03-10"}}, other).status,
            200);

  const JsonAnswer exported = get("/api/checkin/export");
  ASSERT_EQ(exported.status, 200) << exported.body;
  const json& habits = exported.body.at("habits");
  ASSERT_EQ(habits.size(), 2u) << habits;
  EXPECT_EQ(habits[0].at("name"), "跑步");
  EXPECT_EQ(habits[0].at("archivedAt"), nullptr);
  // Every check is its own entry, so the two checks on the 9th give the same date twice: three
  // entries, not two days with a count.
  json dates = json::array();
  for (const json& c : habits[0].at("checks")) dates.push_back(c.at("date"));
  EXPECT_EQ(dates, json({"2026-03-09", "2026-03-09", "2026-03-10"}));
  EXPECT_EQ(habits[1].at("name"), "读书");
  EXPECT_TRUE(habits[1].at("archivedAt").is_string());
  EXPECT_EQ(habits[1].at("checks").size(), 2u);
  EXPECT_EQ(habits[1].at("checks")[1].at("note"), "第三章");

  const json& lists = exported.body.at("checklists");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].at("title"), "出门");
  ASSERT_EQ(lists[0].at("items").size(), 2u);
  EXPECT_EQ(lists[0].at("items")[1].at("note"), "充满电");
  EXPECT_EQ(lists[0].at("items")[1].at("done"), false);

  const JsonAnswer theirs_exported = get("/api/checkin/export", other);
  ASSERT_EQ(theirs_exported.body.at("habits").size(), 1u);
  EXPECT_EQ(theirs_exported.body.at("habits")[0].at("checks").size(), 1u);
  // A user without checklists gets an empty array under the key, not null or a missing key.
  EXPECT_EQ(theirs_exported.body.at("checklists"), json::array());
}

TEST_F(CheckinExportTest, NeedsASignedInUser) {
  // Uses the bare client: `send` replaces an empty token with the owner's, so it cannot make an
  // unauthenticated request.
  auto answer = client().Get("/api/checkin/export");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 401);
}

}  // namespace
}  // namespace tessel::backend::testing
