// The economic reads over real HTTP: feed paging and cursors, details,
// indicators, strategies, articles, oil prices, seeding and bad queries.
#include <gtest/gtest.h>

#include <set>

#include "checkin_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;

// Percent-encodes byte by byte and keeps only letters, digits and "-_.~". UTF-8 text therefore
// gives one escape per byte: "浙江" is six bytes and becomes "%E6%B5%99%E6%B1%9F".
std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The loop variable has to be unsigned. Where plain char is signed, a byte from 0x80 up would be
  // negative, which std::isalnum does not accept and which would index before the start of hex.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then low half: '+' is 0x2B, so hex[2] and hex[11] give "%2B".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Signed-in JSON requests of the check-in fixture; nothing check-in specific is used.
class EconomicTest : public CheckinTest {
 protected:
  // Every item of a feed, read page by page; also the cursors it was given.
  json read_feed(const std::string& first, bool encode, std::vector<std::string>& cursors) const;
};

// Follows nextCursor until it is null, so n pages leave n - 1 cursors. They are appended to the
// caller's vector, which is not cleared first. The starting path must already hold a query,
// because the cursor is joined on with "&".
json EconomicTest::read_feed(const std::string& first, bool encode, std::vector<std::string>& cursors) const {
  json all = json::array();
  std::string path = first;
  // Bounds the walk at 100 pages, so a feed that keeps handing out cursors fails the test instead
  // of hanging it.
  for (int guard = 0; guard < 100; ++guard) {
    const JsonAnswer answer = get(path);
    // EXPECT rather than ASSERT, since a fatal assertion returns void and cannot stand in a
    // function that returns json. If an error answer lacks "items", at() throws on the next line
    // and ends the test there.
    EXPECT_EQ(answer.status, 200) << path << " " << answer.body;
    for (const json& item : answer.body.at("items")) all.push_back(item);
    const json& next = answer.body.at("nextCursor");
    if (next.is_null()) return all;
    // Copied out as a string, because next refers into answer, which is gone when this round of
    // the loop ends.
    cursors.push_back(next.get<std::string>());
    // Built from the starting path each time, not from the previous one, so a request carries just
    // the newest cursor.
    path = first + "&cursor=" + (encode ? url_encode(cursors.back()) : cursors.back());
  }
  ADD_FAILURE() << "feed never ended";
  return all;
}

TEST_F(EconomicTest, NewsPagesNewestFirstThroughEncodedCursorsAndStaysAcrossRestarts) {
  std::vector<std::string> cursors;
  const json all = read_feed("/api/news?limit=10", true, cursors);
  ASSERT_EQ(all.size(), 320u);
  // 320 items at 10 a page make 32 pages and so 31 cursors. The last page is exactly full, yet it
  // has to answer null instead of pointing at an empty page 33.
  ASSERT_EQ(cursors.size(), 31u);
  // An item repeated across a page boundary would leave this set smaller than the list.
  std::set<std::int64_t> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    ids.insert(all[i].at("id").get<std::int64_t>());
    if (i > 0) {
      // Equal times are accepted, so items published at the same moment may stand next to each
      // other.
      EXPECT_GE(all[i - 1].at("publishedAt"), all[i].at("publishedAt"));
    }
    EXPECT_TRUE(all[i].at("impactRank").is_number());
  }
  EXPECT_EQ(ids.size(), all.size());
  // '+' and '/' have meanings of their own in a URL. As each cursor must contain both, the walk
  // above really depends on the encoding.
  for (const std::string& cursor : cursors) {
    EXPECT_NE(cursor.find('+'), std::string::npos) << cursor;
    EXPECT_NE(cursor.find('/'), std::string::npos) << cursor;
  }

  // Recent items carry texts in several shapes, older ones only a summary.
  int ideographic = 0, without_content = 0, web_links = 0, other_links = 0;
  // An item whose content lacks the ideographic space U+3000 adds to neither of the first two
  // counters, and one without a url adds to neither link counter.
  for (const json& item : all) {
    if (!item.contains("content")) {
      ++without_content;
    } else if (item.at("content").get<std::string>().find("\u3000") != std::string::npos) {
      ++ideographic;
    }
    if (item.contains("url")) {
      // rfind with position 0 can match only at the very start, so it is a prefix test. The
      // conditional then selects which of the two counters is incremented.
      ++(item.at("url").get<std::string>().rfind("https://", 0) == 0 ? web_links : other_links);
    }
  }
  EXPECT_GT(ideographic, 10);
  EXPECT_GT(without_content, 10);
  EXPECT_GT(web_links, 100);
  EXPECT_GT(other_links, 5);

  // The whole body is compared, nextCursor included, so a restart may change neither the seeded
  // items nor the cursor text.
  const json first_page = get("/api/news?limit=10").body;
  restart();
  token_ = sign_in();
  EXPECT_EQ(get("/api/news?limit=10").body, first_page);
  EXPECT_EQ(get("/api/news?limit=10").body.at("items").size(), 10u);
}

TEST_F(EconomicTest, AlertsCarryTheirTotalAndPlainCursors) {
  const JsonAnswer first = get("/api/alerts?limit=10");
  ASSERT_EQ(first.status, 200) << first.body;
  // The total counts the whole feed, not the page: 37 here, although this answer holds at most 10
  // items.
  EXPECT_EQ(first.body.at("total"), 37);
  const json& alert = first.body.at("items").at(0);
  for (const char* member :
       {"id", "indicatorName", "period", "sourceA", "valueA", "sourceB", "valueB", "diffRatio", "createdAt"}) {
    EXPECT_TRUE(alert.contains(member)) << member;
  }
  std::vector<std::string> cursors;
  // Pages of 10, 10, 10 and 7 must add up to the announced total. The cursors go into the URL as
  // they are.
  EXPECT_EQ(read_feed("/api/alerts?limit=10", false, cursors).size(), 37u);
  for (const std::string& cursor : cursors) {
    // Digits and hyphens need no escaping in a query, which is what lets the walk above pass
    // encode as false.
    EXPECT_EQ(cursor.find_first_not_of("0123456789-"), std::string::npos) << cursor;
  }
}

TEST_F(EconomicTest, NewsDetailAnswersOneItem) {
  // Takes the id from the feed rather than fixing one, then requires the detail to equal the
  // feed's item member for member.
  const json first = get("/api/news?limit=1").body.at("items").at(0);
  const JsonAnswer answer = get("/api/news/" + std::to_string(first.at("id").get<std::int64_t>()));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.at("item"), first);
}

TEST_F(EconomicTest, BadQueriesAndUnknownIdsAreRefusedWithAMessage) {
  // Real cursors from the running server, so the altered ones below differ from a good one only in
  // the intended way. The conversion to string throws if nextCursor is null.
  const std::string news_cursor = get("/api/news?limit=10").body.at("nextCursor");
  const std::string alert_cursor = get("/api/alerts?limit=10").body.at("nextCursor");
  struct Case {
    std::string path;
    int status;
    const char* message;
  };
  // Several values begin with valid digits: "1e2", "18O" (a letter O at the end) and "20x6" would
  // pass as 1, 18 and 20 in a parser that stops at the first odd character. The cursors of the two
  // feeds are also swapped, since neither feed may accept the other's.
  const std::vector<Case> cases = {
      {"/api/news?limit=0", 400, "每页条数无效，应为 1 到 50 的整数"},
      {"/api/news?limit=51", 400, "每页条数无效，应为 1 到 50 的整数"},
      {"/api/alerts?limit=1e2", 400, "每页条数无效，应为 1 到 50 的整数"},
      {"/api/news?cursor=not-a-cursor", 400, "分页游标无效"},
      // A cursor with its tag cut off, or one byte changed.
      {"/api/news?cursor=" + url_encode(news_cursor.substr(0, 16)), 400, "分页游标无效"},
      {"/api/news?cursor=" + url_encode("B" + news_cursor.substr(1, 15) + "++/+"), 400, "分页游标无效"},
      {"/api/news?cursor=" + alert_cursor, 400, "分页游标无效"},
      {"/api/alerts?cursor=" + url_encode(news_cursor), 400, "分页游标无效"},
      {"/api/alerts?cursor=12-", 400, "分页游标无效"},
      {"/api/news/abc", 400, "新闻编号无效"},
      {"/api/news/-3", 400, "新闻编号无效"},
      {"/api/news/99999", 404, "新闻不存在"},
      {"/api/articles/no-such-article", 404, "文章不存在"},
      {"/api/apizero/oil/history?fuel=98", 400, "油品无效，应为 92、95 或 0"},
      {"/api/apizero/oil/history?days=0", 400, "天数无效，应为 1 到 3650 的整数"},
      {"/api/apizero/oil/history?days=18O", 400, "天数无效，应为 1 到 3650 的整数"},
      {"/api/apizero/oil/schedule?year=20x6", 400, "年份无效"},
      {"/api/apizero/oil/schedule?year=99999", 400, "年份无效"},
      {"/api/apizero/oil/price", 400, "请指定省份"},
      {"/api/apizero/oil/price?province=" + url_encode("火星"), 404, "没有该省份的油价"},
  };
  for (const Case& c : cases) {
    const JsonAnswer answer = get(c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    // Equality with a one-member object also rejects extra members. The outer parentheses are
    // needed because the comma inside the braces would otherwise split the macro's arguments.
    EXPECT_EQ(answer.body, (json{{"error", c.message}})) << c.path;
  }
  // The second argument replaces the fixture's token. Both paths answer normally when signed in,
  // so the 401 comes from the token.
  EXPECT_EQ(get("/api/news?limit=10", "not-a-token").status, 401);
  EXPECT_EQ(get("/api/apizero/oil/forecast", "not-a-token").status, 401);
}

TEST_F(EconomicTest, IndicatorsAndStrategiesAreServedWithTheirSeries) {
  const json indicators = get("/api/indicators").body.at("indicators");
  ASSERT_GE(indicators.size(), 6u);
  std::set<std::string> frequencies;
  // text_point records any value that is not a number, in any series; all_text records a series
  // with no numeric value at all. Both must occur, so that readers of the data meet each case.
  bool text_point = false, all_text = false;
  for (const json& indicator : indicators) {
    frequencies.insert(indicator.at("frequency").get<std::string>());
    bool any_number = false;
    for (const json& point : indicator.at("points")) {
      if (point.at("value").is_number()) any_number = true;
      else text_point = true;
      EXPECT_TRUE(point.contains("period") || point.contains("month") || point.contains("year")) << point;
    }
    if (!any_number) all_text = true;
  }
  // Set equality works both ways: a missing frequency fails, and so does a fifth one.
  EXPECT_EQ(frequencies, (std::set<std::string>{"year", "quarter", "month", "day"}));
  EXPECT_TRUE(text_point);
  EXPECT_TRUE(all_text);

  const json strategies = get("/api/strategies").body.at("strategies");
  ASSERT_EQ(strategies.size(), 3u);
  const json& row = strategies[0].at("data").at("rows").at(0);
  for (const char* member : {"year", "debt", "gdp", "debtToGdp", "interestToGdp"}) EXPECT_TRUE(row.contains(member));
}

TEST_F(EconomicTest, ArticlesAreListedAndReadBySlug) {
  const json articles = get("/api/articles").body.at("articles");
  ASSERT_EQ(articles.size(), 6u);
  std::string hostile_slug;
  for (const json& article : articles) {
    const std::string slug = article.at("slug");
    // A slug can contain a space or a slash. Encoded, "pmi reading/guide" becomes
    // "pmi%20reading%2Fguide" and stays a single path segment.
    const JsonAnswer answer = get("/api/articles/" + url_encode(slug));
    ASSERT_EQ(answer.status, 200) << slug;
    EXPECT_EQ(answer.body.at("article").at("title"), article.at("title"));
    // The literal tag has to survive into contentHtml, so the seeded article keeps its script
    // element when served. Each match overwrites the slug, leaving the last one for the check
    // below.
    if (answer.body.at("article").at("contentHtml").get<std::string>().find("<script>") != std::string::npos) {
      hostile_slug = slug;
    }
  }
  EXPECT_EQ(hostile_slug, "imported-market-notes");
  EXPECT_EQ(get("/api/articles/" + url_encode("pmi reading/guide")).status, 200);
}

TEST_F(EconomicTest, OilHistoryHasThreeFuelsWithGapsWithinTheAskedDays) {
  const json items = get("/api/apizero/oil/history?days=180").body.at("items");
  ASSERT_GT(items.size(), 20u);
  // Groups by date and keeps distinct fuels, so a repeated row cannot make a date look complete.
  std::map<std::string, std::set<std::string>> fuels_by_date;
  for (const json& row : items) {
    // 180 days before the fixture's 2026-03-01 is 2025-09-02. Dates written year first with padded
    // numbers sort as text in calendar order.
    EXPECT_GE(row.at("date").get<std::string>(), "2025-09-02");
    EXPECT_TRUE(row.at("price").is_number());
    fuels_by_date[row.at("date")].insert(row.at("fuel").get<std::string>());
  }
  std::size_t complete = 0;
  for (const auto& [date, fuels] : fuels_by_date) complete += fuels.size() == 3 ? 1 : 0;
  EXPECT_GT(complete, 0u);
  // Together with the check above: some dates have all three fuels, and at least one lacks a fuel.
  EXPECT_LT(complete, fuels_by_date.size());

  const json only92 = get("/api/apizero/oil/history?fuel=92&days=30").body.at("items");
  for (const json& row : only92) {
    EXPECT_EQ(row.at("fuel"), "92");
    // The same sum with 30 days: one day to the end of January, 28 in February and one more reach
    // 2026-03-01.
    EXPECT_GE(row.at("date").get<std::string>(), "2026-01-30");
  }
}

TEST_F(EconomicTest, CalendarsAreFetchedOnceThenAnsweredFromTheCache) {
  // This has to be the first request for 2026 in the test, or the answer would already come from
  // the cache.
  const JsonAnswer first = get("/api/apizero/oil/schedule?year=2026");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body.at("_cached"), false);
  EXPECT_EQ(get("/api/apizero/oil/schedule?year=2026").body.at("_cached"), true);

  const json& schedule = first.body.at("schedule");
  EXPECT_EQ(first.body.at("total_adjustments"), schedule.size());
  EXPECT_GE(schedule.size(), 24u);
  // The fixture's clock stands at 2026-03-01.
  for (const json& window : schedule) {
    // Comparing two booleans checks both directions: earlier windows must be marked as past and
    // later ones must not. A window on 2026-03-01 itself does not count as past.
    EXPECT_EQ(window.at("status") == "已过", window.at("date").get<std::string>() < "2026-03-01") << window;
  }
  const std::string next = first.body.at("next_adjust_date");
  EXPECT_GE(next, "2026-03-01");
  // Ten working days apart, so the next window is at most two weeks away.
  EXPECT_GE(first.body.at("days_remaining"), 0);
  EXPECT_LE(first.body.at("days_remaining"), 14);

  const json schedule_2025 = get("/api/apizero/oil/schedule?year=2025").body;
  for (const json& window : schedule_2025.at("schedule")) {
    EXPECT_EQ(window.at("status"), "已过");
  }
  const json forecast = get("/api/apizero/oil/forecast").body;
  // The forecast must name the same next window as the schedule, so the two answers cannot drift
  // apart under one clock.
  EXPECT_EQ(forecast.at("next_adjust_date"), next);
  EXPECT_EQ(forecast.at("days_remaining"), first.body.at("days_remaining"));
  for (const char* member : {"direction", "direction_emoji", "confidence", "estimated_change_per_ton",
                             "estimated_change_per_liter", "analysis"}) {
    EXPECT_TRUE(forecast.at("prediction").contains(member)) << member;
  }
  EXPECT_EQ(get("/api/apizero/oil/price-all").body.at("items").size(), 31u);
  EXPECT_EQ(get("/api/apizero/oil/price?province=" + url_encode("浙江")).body.at("item").at("province"), "浙江");
}

}  // namespace
}  // namespace tessel::backend::testing
