// The month calendar over real HTTP: day statuses, today and future days,
// the month's rate, month lengths, archived habits and bad queries.
#include <gtest/gtest.h>

#include <map>

#include "checkin_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;
using CalendarTest = CheckinTest;

// date → status of a calendar answer.
std::map<std::string, std::string> statuses(const json& calendar) {
  std::map<std::string, std::string> by_date;
  for (const json& day : calendar.at("days")) by_date[day.at("date")] = day.at("status");
  return by_date;
}

TEST_F(CalendarTest, DayStatusesAndRateFollowTheHabitsDueEachDay) {
  // Created on Sunday 2026-03-01; the week runs Monday to Sunday.
  const auto daily = create_habit("喝水", "day", 1);
  const auto weekly = create_habit("跑步", "week", 1);
  set_now("2026-03-10");
  token_ = sign_in();  // the first token has expired by now
  check(daily, "2026-03-01");
  check(weekly, "2026-03-01");    // the last day of its week: due that day
  check(weekly, "2026-03-02");    // daily one missed
  check(daily, "2026-03-03", 2);  // weekly already done this week: only the extra daily check
  check(daily, "2026-03-05");
  check(daily, "2026-03-10");  // weekly due again in the new week, not done

  const JsonAnswer answer = get("/api/checkin/calendar?month=2026-03");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body.at("month"), "2026-03");
  const json& days = answer.body.at("days");
  ASSERT_EQ(days.size(), 31u);
  EXPECT_EQ(days.front().at("date"), "2026-03-01");
  EXPECT_EQ(days.back().at("date"), "2026-03-31");

  const auto by_date = statuses(answer.body);
  const std::pair<const char*, const char*> expected[] = {
      {"2026-03-01", "full"}, {"2026-03-02", "partial"}, {"2026-03-03", "over"},    {"2026-03-04", "empty"},
      {"2026-03-05", "full"}, {"2026-03-09", "empty"},   {"2026-03-10", "partial"}, {"2026-03-11", "empty"},
  };
  for (const auto& [date, status] : expected) EXPECT_EQ(by_date.at(date), status) << date;

  for (const json& day : days) {
    const std::string date = day.at("date");
    EXPECT_EQ(day.at("isToday"), date == "2026-03-10") << date;
    EXPECT_EQ(day.at("isFuture"), date > "2026-03-10") << date;
  }
  // Due habit-days up to today: 14, met: 6 (see the checks above).
  EXPECT_NEAR(answer.body.at("rate").get<double>(), 6.0 / 14.0, 1e-9);
}

TEST_F(CalendarTest, MonthsHaveTheirLengthAndDaysBeforeAHabitExistedDoNotCount) {
  const auto daily = create_habit("喝水", "day", 1);  // created 2026-03-01
  check(daily, "2024-02-29");                         // a back-filled check makes that day count

  const std::tuple<std::string, std::size_t, std::string, double> cases[] = {
      {"2024-02", 29, "2024-02-29", 1.0},
      {"2025-02", 28, "2025-02-28", 0.0},
      {"2025-12", 31, "2025-12-31", 0.0},
      {"2026-04", 30, "2026-04-30", 0.0},  // wholly in the future
  };
  for (const auto& [month, length, last, rate] : cases) {
    SCOPED_TRACE(month);
    const JsonAnswer answer = get("/api/checkin/calendar?month=" + month);
    ASSERT_EQ(answer.status, 200);
    ASSERT_EQ(answer.body.at("days").size(), length);
    EXPECT_EQ(answer.body.at("days").back().at("date"), last);
    EXPECT_DOUBLE_EQ(answer.body.at("rate").get<double>(), rate);
  }
  EXPECT_EQ(statuses(get("/api/checkin/calendar?month=2024-02").body).at("2024-02-29"), "full");

  // Without a month the backend's current month is answered.
  EXPECT_EQ(get("/api/checkin/calendar").body.at("month"), "2026-03");
}

TEST_F(CalendarTest, AnArchivedHabitKeepsItsPastDaysAndStopsCountingWhenArchived) {
  const auto kept = create_habit("喝水", "day", 1);
  const auto archived = create_habit("弹琴", "day", 1);
  set_now("2026-03-03");
  check(kept, "2026-03-01");
  check(archived, "2026-03-01");
  check(kept, "2026-03-02");
  check(kept, "2026-03-03");
  ASSERT_EQ(del("/api/checkin/habits/" + std::to_string(archived)).status, 200);

  const JsonAnswer answer = get("/api/checkin/calendar?month=2026-03");
  const auto by_date = statuses(answer.body);
  EXPECT_EQ(by_date.at("2026-03-01"), "full");
  EXPECT_EQ(by_date.at("2026-03-02"), "partial");  // still counted: archived only on the 3rd
  EXPECT_EQ(by_date.at("2026-03-03"), "full");
  EXPECT_NEAR(answer.body.at("rate").get<double>(), 4.0 / 5.0, 1e-9);
}

TEST_F(CalendarTest, ChecksMadeOnTheDayAHabitIsArchivedCountForThatDay) {
  const auto kept = create_habit("喝水", "day", 1);
  const auto archived = create_habit("弹琴", "day", 1);
  set_now("2026-03-02");
  check(kept, "2026-03-01");
  check(archived, "2026-03-01");
  check(archived, "2026-03-02");
  ASSERT_EQ(del("/api/checkin/habits/" + std::to_string(archived)).status, 200);

  const JsonAnswer answer = get("/api/checkin/calendar?month=2026-03");
  const auto by_date = statuses(answer.body);
  EXPECT_EQ(by_date.at("2026-03-01"), "full");
  EXPECT_EQ(by_date.at("2026-03-02"), "partial");  // the archived one met its day, the kept one did not
  EXPECT_NEAR(answer.body.at("rate").get<double>(), 3.0 / 4.0, 1e-9);
}

TEST_F(CalendarTest, BadDatesAndMonthsAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"/api/checkin/calendar?month=2026-13", "月份格式不正确"},
      {"/api/checkin/calendar?month=2026-3", "月份格式不正确"},
      {"/api/checkin/calendar?month=2026-03-01", "月份格式不正确"},
      {"/api/checkin/habits?date=2025-02-29", "日期格式不正确"},
      {"/api/checkin/habits?date=2026-03-1", "日期格式不正确"},
      {"/api/checkin/day?date=today", "日期格式不正确"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    const JsonAnswer answer = get(path);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, (json{{"error", message}}));
  }
  const auto id = create_habit("喝水", "day", 1);
  const JsonAnswer answer = post("/api/checkin/habits/" + std::to_string(id) + "/check", {{"date", "2026-02-30"}});
  EXPECT_EQ(answer.body, (json{{"error", "日期格式不正确"}}));
}

TEST_F(CalendarTest, DayAnswerSaysWhetherChecksAreAllowed) {
  create_habit("喝水", "day", 1);
  EXPECT_EQ(get("/api/checkin/day?date=2026-03-01").body.at("items").at(0).at("canCheck"), true);
  EXPECT_EQ(get("/api/checkin/day?date=2026-03-02").body.at("items").at(0).at("canCheck"), false);
  EXPECT_FALSE(get("/api/checkin/habits?date=2026-03-01").body.at("items").at(0).contains("canCheck"));
}

}  // namespace
}  // namespace tessel::backend::testing
