// Habits over real HTTP: period numbers at week, month and year boundaries,
// streaks, the Shanghai day of the clock, validation, undo, archive and
// ownership.
#include <gtest/gtest.h>

#include "checkin_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;
using HabitsTest = CheckinTest;

// Drives the habit endpoints over HTTP and compares the JSON they return, reading the database
// directly where the API no longer shows a row. Tests about dates pin the clock first, because the
// server decides from it which day is today and which dates are in the future. Tests that leave
// the clock alone rely on the fixture starting no earlier than 2026-03-01, the latest date they
// check. Habits are made and checked through the fixture's helpers, and `habit_on` reads back one
// habit's numbers for a chosen date.
std::string path_of(std::int64_t id, const std::string& rest = "") {
  return "/api/checkin/habits/" + std::to_string(id) + rest;
}

// One habit of each period is checked on both sides of a boundary, then asked about from several
// dates. Each answer must count just the checks of the day, week, month or year that holds the
// asked date, wherever the clock stands.
TEST_F(HabitsTest, PeriodNumbersCountTheRangeThatHoldsTheAskedDate) {
  set_now("2026-01-04");
  const auto daily = create_habit("喝水", "day", 2);
  const auto weekly = create_habit("健身", "week", 3);
  const auto monthly = create_habit("读书", "month", 2);
  const auto yearly = create_habit("体检", "year", 2);
  // Three checks against a target of 2 show the surplus: `over` becomes 1, while `remaining` stops
  // at 0 and `percent` at 1.0.
  check(daily, "2026-01-02", 3);
  // The week of 2025-12-29 (Monday) to 2026-01-04 spans New Year.
  check(weekly, "2025-12-29");
  check(weekly, "2025-12-31");
  check(weekly, "2026-01-02");
  check(monthly, "2024-02-29");
  check(monthly, "2024-03-01");
  check(yearly, "2025-12-31");
  check(yearly, "2026-01-01");

  struct Case {
    std::int64_t id;
    std::string date;
    int done, remaining, over, count_on_date, expected_per_day;
    double percent;
    bool completed, day_done;
  };
  // `expected_per_day` fits what the target still lacked before the asked date, divided by the
  // days left including that date, rounded up. For the week on 2025-12-29 that is 3 over 7 days,
  // so 1; on 2025-12-28, the last day of an empty week, it is 3 over 1 day, so 3. Checks on the
  // date itself do not lower it: 2024-02-29 has one check but still expects 2. `day_done` is true
  // where `count_on_date` reaches that number, which includes 0 of 0 on 2026-01-04.
  const Case cases[] = {
      {daily, "2026-01-02", 3, 0, 1, 3, 2, 1.0, true, true},
      {daily, "2026-01-03", 0, 2, 0, 0, 2, 0.0, false, false},
      {weekly, "2026-01-04", 3, 0, 0, 0, 0, 1.0, true, true},
      {weekly, "2025-12-29", 3, 0, 0, 1, 1, 1.0, true, true},
      // Two done before 2026-01-02 leave one for the three days left.
      {weekly, "2026-01-02", 3, 0, 0, 1, 1, 1.0, true, true},
      {weekly, "2025-12-28", 0, 3, 0, 0, 3, 0.0, false, false},
      {monthly, "2024-02-01", 1, 1, 0, 0, 1, 0.5, false, false},
      // The last day of a leap February must carry the whole target.
      {monthly, "2024-02-29", 1, 1, 0, 1, 2, 0.5, false, false},
      {monthly, "2024-03-01", 1, 1, 0, 1, 1, 0.5, false, true},
      // The last day of the year likewise.
      {yearly, "2025-12-31", 1, 1, 0, 1, 2, 0.5, false, false},
      {yearly, "2026-01-01", 1, 1, 0, 1, 1, 0.5, false, true},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all of them run through the same expectations.
    SCOPED_TRACE(std::to_string(c.id) + " on " + c.date);
    const json item = habit_on(c.id, c.date);
    EXPECT_EQ(item.at("done"), c.done);
    EXPECT_EQ(item.at("remaining"), c.remaining);
    EXPECT_EQ(item.at("over"), c.over);
    EXPECT_EQ(item.at("countOnDate"), c.count_on_date);
    EXPECT_EQ(item.at("expectedPerDay"), c.expected_per_day);
    EXPECT_DOUBLE_EQ(item.at("percent").get<double>(), c.percent);
    EXPECT_EQ(item.at("completed"), c.completed);
    EXPECT_EQ(item.at("dayDone"), c.day_done);
  }

  const json detail = get("/api/checkin/habits?date=2026-01-02").body;
  EXPECT_EQ(detail.at("today"), "2026-01-04");
  EXPECT_EQ(detail.at("date"), "2026-01-02");
  EXPECT_EQ(detail.at("isFuture"), false);
  // On 2026-01-02 the daily habit (3 of 2) and the weekly one (3 of 3) are done. The monthly habit
  // has nothing in January 2026 and the yearly one has 1 of 2, its other check belonging to 2025.
  EXPECT_EQ(detail.at("summary"), (json{{"total", 4}, {"done", 2}}));
  const json& first = detail.at("items").at(0);
  EXPECT_EQ(first.at("name"), "喝水");
  EXPECT_EQ(first.at("periodLabel"), "每天");
  EXPECT_EQ(detail.at("items").at(3).at("periodLabel"), "每年");
}

// A streak is counted backwards from the asked date, over periods that reached their target. An
// unfinished current period does not break it, but an unfinished one before that does.
TEST_F(HabitsTest, StreakEndsWithTheCurrentPeriodWhenCompletedElseThePreviousOne) {
  set_now("2026-01-04");
  const auto daily = create_habit("早起", "day", 1);
  // With a target of 1 each check completes its day, so these are four completed days in a row,
  // ending on 2026-01-02.
  for (const char* day : {"2025-12-30", "2025-12-31", "2026-01-01", "2026-01-02"}) check(daily, day);
  const auto weekly = create_habit("跑步", "week", 1);
  check(weekly, "2025-12-23");  // week of 12-22
  check(weekly, "2025-12-31");  // week of 12-29, across New Year

  // Checks after the asked date do not count: 2025-12-30 gives 1 although three more days follow.
  // For the weekly habit 2026-01-12 gives 0, because that week and the one from 01-05 are both
  // empty. Dates later than the clock's day can be asked about as well.
  const std::tuple<std::int64_t, std::string, int> cases[] = {
      {daily, "2026-01-02", 4},  // current day completed
      {daily, "2026-01-03", 4},  // current not yet, the previous counts
      {daily, "2026-01-04", 0},  // neither the day nor the one before
      {daily, "2025-12-30", 1},  {weekly, "2026-01-04", 2},
      {weekly, "2026-01-05", 2},  // a new week: the previous two still count
      {weekly, "2026-01-12", 0},
  };
  for (const auto& [id, date, streak] : cases) {
    SCOPED_TRACE(date);
    EXPECT_EQ(habit_on(id, date).at("streak"), streak);
  }
}

TEST_F(HabitsTest, ChecksFollowTheShanghaiDayOfTheClock) {
  // One second before midnight in Shanghai, so that a single second later moves the server to the
  // next day.
  set_now("2026-01-04", "23:59:59");
  const auto id = create_habit("冥想", "day", 1);
  JsonAnswer answer = post(path_of(id, "/check"), {{"date", "2026-01-05"}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, (json{{"error", "不能为未来的日期打卡"}}));
  // A future day can be viewed, and is flagged as such, even though it takes no checks.
  EXPECT_EQ(get("/api/checkin/habits?date=2026-01-05").body.at("isFuture"), true);

  // Without a date the backend's today is used.
  answer = post(path_of(id, "/check"), json::object());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.at("item").at("completed"), true);
  EXPECT_EQ(get("/api/checkin/habits").body.at("date"), "2026-01-04");

  clock_->advance(std::chrono::seconds(1));  // 00:00:00 on the 5th in Shanghai, 16:00 UTC
  EXPECT_EQ(get("/api/checkin/habits").body.at("today"), "2026-01-05");
  // The same date that was refused above is accepted once the clock reaches it.
  answer = post(path_of(id, "/check"), {{"date", "2026-01-05"}, {"note", "早上"}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body.at("item").at("countOnDate"), 1);
}

// All dates here fall in the week from Monday 2026-02-23, so `done` counts across them while
// `countOnDate` looks at one day. Undoing one of the two checks on the 24th leaves 1 on that day
// and 2 in the week.
TEST_F(HabitsTest, UncheckTakesBackOneCheckOfThatDate) {
  const auto id = create_habit("背单词", "week", 5);
  check(id, "2026-02-24", 2);
  check(id, "2026-02-25");
  JsonAnswer answer = del(path_of(id, "/check?date=2026-02-24"));
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body.at("item").at("countOnDate"), 1);
  EXPECT_EQ(answer.body.at("item").at("done"), 2);

  // The week still has checks, but none on this date.
  answer = del(path_of(id, "/check?date=2026-02-26"));
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, (json{{"error", "当天没有可撤销的打卡"}}));
  EXPECT_EQ(habit_on(id, "2026-02-26").at("done"), 2);
}

TEST_F(HabitsTest, CreateAndUpdateCheckEveryFieldWithChineseMessages) {
  // Every refused body is this valid one with a single field replaced, so the message can only
  // come from that field.
  const json valid = {{"name", "喝水"}, {"period", "day"}, {"target", 8}, {"color", "#00B578"}, {"note", ""}};
  const auto with = [&](const char* key, json value) {
    json body = valid;
    body[key] = std::move(value);
    return body;
  };
  // The name limit of 20 counts UTF-16 units, and this emoji takes two. Ten of them fit exactly;
  // an eleventh makes 22 and is refused.
  const std::string emoji10 = "😀😀😀😀😀😀😀😀😀😀";  // 20 UTF-16 units
  // Covers missing, wrongly typed and out-of-range values. The long Chinese name has 21 characters
  // without its surrounding blanks, one over the limit, and the note has 201, also one over.
  const std::pair<json, std::string> refused[] = {
      {with("name", "   "), "请填写名称"},
      {with("name", nullptr), "请填写名称"},
      {with("name", "  " + std::string("一二三四五六七八九十一二三四五六七八九十一") + " "), "名称不能超过 20 个字"},
      {with("name", emoji10 + "😀"), "名称不能超过 20 个字"},
      {with("name", 42), "名称格式不正确"},
      {with("period", "quarter"), "周期无效"},
      {with("period", 1), "周期无效"},
      {with("target", 0), "目标次数需为 1 到 999 的整数"},
      {with("target", 1000), "目标次数需为 1 到 999 的整数"},
      {with("target", 2.5), "目标次数需为 1 到 999 的整数"},
      {with("target", "3"), "目标次数需为 1 到 999 的整数"},
      {with("color", "#12345"), "颜色格式不正确"},
      {with("color", "red"), "颜色格式不正确"},
      {with("color", "#12345g"), "颜色格式不正确"},
      {with("note", std::string(201, 'x')), "备注不能超过 200 个字"},
  };
  for (const auto& [body, message] : refused) {
    SCOPED_TRACE(body.dump());
    const JsonAnswer answer = post("/api/checkin/habits", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, (json{{"error", message}}));
  }
  // No refused request may leave a habit behind.
  EXPECT_EQ(get("/api/checkin/habits").body.at("items").size(), 0u);

  // Blanks around the name are removed before its length is checked, including the ideographic
  // space U+3000; otherwise this name would be over the limit. The colour comes back in lower
  // case.
  JsonAnswer answer = post("/api/checkin/habits", with("name", "\u3000 " + emoji10 + " "));
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(answer.body.at("item").at("name"), emoji10);
  EXPECT_EQ(answer.body.at("item").at("color"), "#00b578");
  const auto id = answer.body.at("item").at("id").get<std::int64_t>();

  // The drop sends the period alone; the other fields stay.
  answer = put(path_of(id), {{"period", "year"}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body.at("item").at("periodLabel"), "每年");
  EXPECT_EQ(answer.body.at("item").at("target"), 8);
  // A field left out keeps its value, but a field that is sent must pass the same check as on
  // creation, so an empty name is refused.
  answer = put(path_of(id), {{"name", ""}});
  EXPECT_EQ(answer.body, (json{{"error", "请填写名称"}}));
  answer = put(path_of(id),
               {{"name", " 喝水 "}, {"period", "week"}, {"target", 3}, {"color", "#ff3141"}, {"note", "每天八杯"}});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.at("item").at("name"), "喝水");
  EXPECT_EQ(answer.body.at("item").at("note"), "每天八杯");
  EXPECT_EQ(answer.body.at("item").at("period"), "week");
}

TEST_F(HabitsTest, ReorderSetsTheOrderOfTheDay) {
  const auto a = create_habit("甲", "day", 1);
  const auto b = create_habit("乙", "week", 1);
  const auto c = create_habit("丙", "day", 1);
  // Positions are numbered from 0 in the order of the ids sent, across habits of different
  // periods.
  JsonAnswer answer = post("/api/checkin/habits/reorder", {{"ids", {c, a, b}}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  json items = get("/api/checkin/habits").body.at("items");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].at("id"), c);
  EXPECT_EQ(items[0].at("sortOrder"), 0);
  EXPECT_EQ(items[1].at("id"), a);
  EXPECT_EQ(items[2].at("id"), b);
  EXPECT_EQ(items[2].at("sortOrder"), 2);

  // Malformed in four ways: an id given twice, a string in place of the array, a string as an
  // element, and no `ids` at all.
  for (const json& body : {json{{"ids", {a, a}}}, json{{"ids", "1,2"}}, json{{"ids", {"1"}}}, json::object()}) {
    answer = post("/api/checkin/habits/reorder", body);
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_EQ(answer.body, (json{{"error", "排序参数格式不正确"}}));
  }
  answer = post("/api/checkin/habits/reorder", {{"ids", {a, 999}}});
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, (json{{"error", "打卡项不存在"}}));
  // The refused list began with a valid id, yet c is still first: a single unknown id rejects the
  // whole request and no part of it is applied.
  EXPECT_EQ(get("/api/checkin/habits").body.at("items")[0].at("id"), c);
}

TEST_F(HabitsTest, DeleteArchivesKeepingHistoryAndHardDeleteRemovesAll) {
  const auto kept = create_habit("练字", "day", 1);
  const auto gone = create_habit("弹琴", "day", 1);
  check(kept, "2026-02-28");
  check(gone, "2026-02-28");

  EXPECT_EQ(del(path_of(kept)).status, 200);
  EXPECT_EQ(get("/api/checkin/habits").body.at("items").size(), 1u);
  // Read from the database because the archived habit has left the list, while its check must
  // remain.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM checkin_checks WHERE habit_id = " + std::to_string(kept)), "1");
  // An archived habit takes no checks any more; it can still be deleted for good.
  EXPECT_EQ(post(path_of(kept, "/check"), json::object()).status, 404);
  EXPECT_EQ(del(path_of(kept) + "?hard=1").status, 200);
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM checkin_checks WHERE habit_id = " + std::to_string(kept)), "0");

  // A hard delete also works on a habit that was not archived first, and takes its checks with it,
  // so both tables end up empty.
  EXPECT_EQ(del(path_of(gone) + "?hard=1").status, 200);
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM checkin_habits"), "0");
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM checkin_checks"), "0");
}

// Someone else's habit must look just like one that does not exist: same status, same message. The
// answer then never tells whether an id is in use.
TEST_F(HabitsTest, AnotherUsersHabitsAreNotFound) {
  const auto mine = create_habit("我的", "day", 1);
  check(mine, "2026-03-01");
  const std::string other = other_user_token();

  EXPECT_EQ(get("/api/checkin/habits", other).body.at("items").size(), 0u);
  EXPECT_EQ(get("/api/checkin/calendar?month=2026-03", other).body.at("rate"), 0);
  // The last three ids cannot name any habit: not a number, negative, and too large for 64 bits.
  // They must end in the same 404, not in a format or server error.
  const std::pair<std::string, std::string> attempts[] = {
      {"PUT", path_of(mine)},
      {"DELETE", path_of(mine)},
      {"DELETE", path_of(mine) + "?hard=1"},
      {"POST", path_of(mine, "/check")},
      {"DELETE", path_of(mine, "/check?date=2026-03-01")},
      {"PUT", "/api/checkin/habits/abc"},
      {"PUT", "/api/checkin/habits/-1"},
      {"POST", "/api/checkin/habits/99999999999999999999/check"},
  };
  // Passed on every attempt, but `send` leaves it out of the DELETE requests.
  const json body = {{"name", "改名"}};
  for (const auto& [method, path] : attempts) {
    SCOPED_TRACE(method + " " + path);
    const JsonAnswer answer = send(method, path, &body, other);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, (json{{"error", "打卡项不存在"}}));
  }
  const JsonAnswer answer = post("/api/checkin/habits/reorder", {{"ids", {mine}}}, other);
  EXPECT_EQ(answer.status, 404);

  // Nothing changed for the owner.
  const json item = habit_on(mine, "2026-03-01");
  EXPECT_EQ(item.at("name"), "我的");
  EXPECT_EQ(item.at("countOnDate"), 1);

  const auto signed_out = client().Get("/api/checkin/habits");
  ASSERT_TRUE(signed_out);
  EXPECT_EQ(signed_out->status, 401);
}

}  // namespace
}  // namespace tessel::backend::testing
