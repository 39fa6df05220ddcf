// The simulated home-sensor account over real HTTP: status, histories,
// aliases, synchronisation and the QR re-authorisation flow with its
// test-only controls.
#include <gtest/gtest.h>

#include <ctime>

#include "backend/monitor/local_calendar.h"
#include "monitor_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The battery-powered meter: it has a charge level and flat days, so the tests use it for gaps,
// history and aliases.
constexpr const char* kBedroom = "blt.3.1ae2f0c8a002";

// Helpers that go through the HTTP interface and return the useful part of the answer. Expected
// dates come from the fixture's clock, which the tests can move, and not from the time of day the
// test runs.
class SensorsTest : public MonitorTest {
 protected:
  json status() {
    const JsonAnswer answer = get("/api/mihome/status");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body;
  }
  // Looks through all homes and asks for a fresh status on each call, so a change made just before
  // is seen. An unknown id records a failure and returns a null value, on which a caller's at()
  // then throws.
  json device(const std::string& did) {
    const json body = status();
    for (const json& home : body.at("homes")) {
      for (const json& item : home.at("devices")) {
        if (item.at("did") == did) return item;
      }
    }
    ADD_FAILURE() << "no device " << did;
    return {};
  }
  json buckets(const std::string& did, const std::string& range) {
    // The id goes into the path unescaped, which suits ids made of letters, digits and dots.
    const JsonAnswer answer = get("/api/mihome/device/" + did + "/history?range=" + range);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body.at("buckets");
  }
  // Bucket counts and labels are in local time, so the expectations need the clock's local hour,
  // day and month rather than UTC.
  monitor::LocalParts local_now() const { return monitor::local_parts(to_unix_ms(clock_->now())); }
};

TEST_F(SensorsTest, StatusListsTwoHomesWithTheirDevicesAndGaps) {
  const json body = status();
  EXPECT_EQ(body.at("auth").at("status"), "ok");
  EXPECT_FALSE(body.at("auth").contains("lastError"));
  const json& homes = body.at("homes");
  ASSERT_EQ(homes.size(), 2u);
  EXPECT_EQ(homes[0].at("devices").size(), 3u);
  EXPECT_EQ(homes[1].at("devices").size(), 1u);

  const json bedroom = device(kBedroom);
  EXPECT_EQ(bedroom.at("title"), bedroom.at("name"));
  // Without an alias the member is left out, not sent as null or empty, and the title falls back
  // to the name.
  EXPECT_FALSE(bedroom.contains("alias"));
  EXPECT_EQ(bedroom.at("battery"), 41);
  // Its battery runs flat every ninth day: three or four days in a month.
  const std::size_t missing = bedroom.at("missingDays").size();
  EXPECT_GE(missing, 3u);
  EXPECT_LE(missing, 4u);
  const json& latest = bedroom.at("latest");
  ASSERT_TRUE(latest.is_object());
  EXPECT_LE(latest.at("temperatureMin").get<double>(), latest.at("temperature").get<double>());
  EXPECT_GE(latest.at("temperatureMax").get<double>(), latest.at("temperature").get<double>());
  EXPECT_LE(latest.at("humidityMin").get<double>(), latest.at("humidityMax").get<double>());

  // The study's meter runs on mains power and never misses a day.
  const json study = device("wifi.5.33d0e6b7c003");
  // Mains power shows as an explicit null: the member must exist, because at() throws on a missing
  // one.
  EXPECT_TRUE(study.at("battery").is_null());
  EXPECT_TRUE(study.at("missingDays").empty());
}

TEST_F(SensorsTest, HistoryBucketsCoverTodayTheMonthAndTheYearInLocalTime) {
  const monitor::LocalParts now = local_now();
  const json today = buckets(kBedroom, "today");
  // Buckets run from midnight through the current hour, both included: at 14:20 local time there
  // are 15. The month and year below count the same way, through today and through the current
  // month.
  ASSERT_EQ(today.size(), static_cast<std::size_t>(now.hour + 1));
  EXPECT_EQ(today[0].at("label"), "00:00");
  const json month = buckets(kBedroom, "month");
  ASSERT_EQ(month.size(), static_cast<std::size_t>(now.day));
  // Labels carry no leading zeros: the first of March is "3/1".
  EXPECT_EQ(month.back().at("label"), std::to_string(now.month) + "/" + std::to_string(now.day));
  const json year = buckets(kBedroom, "year");
  ASSERT_EQ(year.size(), static_cast<std::size_t>(now.month));
  EXPECT_EQ(year[0].at("label"), "1月");

  // Leaves out the last bucket, the current month, which may have just begun. Writing i + 1 <
  // size() avoids subtracting from an unsigned size, and in January the loop has nothing to check.
  for (std::size_t i = 0; i + 1 < year.size(); ++i) {
    const json& bucket = year[i];
    SCOPED_TRACE(bucket.dump());
    // A whole month of hourly samples, less the flat-battery days.
    EXPECT_GT(bucket.at("sampleCount").get<int>(), 20 * 24);
    EXPECT_LE(bucket.at("temperatureMin").get<double>(), bucket.at("temperatureAvg").get<double>());
    EXPECT_GE(bucket.at("temperatureMax").get<double>(), bucket.at("temperatureAvg").get<double>());
  }
  // The days the battery was flat are empty buckets: null values, no samples.
  bool saw_gap = false;
  for (const json& bucket : buckets(kBedroom, "month")) {
    if (bucket.at("sampleCount") == 0) {
      saw_gap = true;
      // A gap still has its bucket and its members, so the time axis keeps its length; only the
      // values are null.
      EXPECT_TRUE(bucket.at("temperatureAvg").is_null());
      EXPECT_TRUE(bucket.at("humidityMax").is_null());
    }
  }
  EXPECT_EQ(saw_gap, now.day >= 9) << "a flat day falls in every nine";
}

TEST_F(SensorsTest, BadRangesDevicesAndAliasesAreRefusedWithMessages) {
  struct Case {
    // A null body means the request is sent without one, whereas json::object() is sent as an
    // empty object.
    std::string method, path;
    json body;
    int status;
    std::string error;
  };
  const std::string device_path = std::string("/api/mihome/device/") + kBedroom;
  // The long alias is three characters repeated seven times, 21 in all and so one over the limit.
  // The unknown device gets a valid alias, so its 404 is about the device. The QR image is missing
  // because no flow has been started.
  const Case cases[] = {
      {"GET", device_path + "/history?range=week", nullptr, 400, "时间范围无效，可选 today、month、year"},
      {"GET", device_path + "/history", nullptr, 400, "时间范围无效，可选 today、month、year"},
      {"GET", "/api/mihome/device/nope/history?range=today", nullptr, 404, "设备不存在"},
      {"PUT", "/api/mihome/device/nope", {{"alias", "x"}}, 404, "设备不存在"},
      {"PUT", device_path, json::object(), 400, "别名格式不正确"},
      {"PUT", device_path, {{"alias", 5}}, 400, "别名格式不正确"},
      {"PUT", device_path, {{"alias", "a\tb"}}, 400, "别名格式不正确"},
      {"PUT", device_path, {{"alias", "温湿度温湿度温湿度温湿度温湿度温湿度温湿度"}}, 400, "别名不能超过 20 个字"},
      {"GET", "/api/mihome/reauthorize/qr-image", nullptr, 404, "二维码不存在或已失效，请刷新二维码"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const JsonAnswer answer = c.body.is_null() ? send(c.method, c.path) : send(c.method, c.path, &c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    // value() falls back to an empty string, so an answer without an error shows up as a plain
    // mismatch instead of an exception.
    EXPECT_EQ(answer.body.value("error", ""), c.error);
  }
  // Another user has an account of their own: no alias leaks across.
  const std::string other = other_user_token();
  ASSERT_EQ(put(device_path, {{"alias", "我的卧室"}}).status, 200);
  const JsonAnswer theirs = get("/api/mihome/status", other);
  // Reads the same meter by position in the other user's list; it must still show its own name
  // after the first user's rename.
  EXPECT_EQ(theirs.body.at("homes")[0].at("devices")[1].at("title"), "卧室温湿度计");
}

TEST_F(SensorsTest, AnAliasRenamesTheTitleAndSpacesClearIt) {
  // Spaces around the alias are trimmed before it is stored. In the second request below nothing
  // remains after trimming, which removes the alias and brings the device's own name back.
  ASSERT_EQ(put(std::string("/api/mihome/device/") + kBedroom, {{"alias", "  主卧  "}}).status, 200);
  EXPECT_EQ(device(kBedroom).at("title"), "主卧");
  EXPECT_EQ(device(kBedroom).at("alias"), "主卧");
  ASSERT_EQ(put(std::string("/api/mihome/device/") + kBedroom, {{"alias", "   "}}).status, 200);
  EXPECT_EQ(device(kBedroom).at("title"), "卧室温湿度计");
  EXPECT_FALSE(device(kBedroom).contains("alias"));
}

TEST_F(SensorsTest, TheTestControlsExistOnlyWhenSwitchedOn) {
  for (const char* path : {"/api/mihome/test/scan", "/api/mihome/test/auth", "/api/mihome/test/fail"}) {
    // One body carries both a status and an error for all three paths. The answer must be the
    // general 404 for an unknown interface, not a complaint about the body.
    const JsonAnswer answer = post(path, {{"status", "expired"}, {"error", "x"}});
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.body.value("error", ""), "接口不存在");
  }
}

class ReauthTest : public SensorsTest {
 protected:
  // GoogleTest constructs the fixture before it calls SetUp, so the switch is already on when
  // set-up code runs.
  ReauthTest() { test_controls_ = true; }

  // Polling is part of the flow: after a scan, two successive calls give different answers
  // although the clock has not moved. The number and order of calls in a test therefore matter.
  json progress() {
    const JsonAnswer answer = get("/api/mihome/reauthorize/status");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body;
  }
  void expire(const std::string& error = "登录凭据已失效") {
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_EQ(post("/api/mihome/test/auth", {{"status", "expired"}, {"lastError", error}}).status, 200);
  }
};

TEST_F(ReauthTest, AScannedCodeRenewsTheAuthorisationAndFillsTheGap) {
  status();  // the account exists from here on
  expire();
  EXPECT_EQ(status().at("auth").at("lastError"), "登录凭据已失效");
  // A manual sync is refused as a conflict while the authorisation is lapsed; the same call
  // succeeds at the end of the test.
  const JsonAnswer refused = post("/api/mihome/sync", json::object());
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body.at("error"), "米家授权已失效，请先重新授权");

  // Five hours pass without samples while the authorisation has lapsed.
  clock_->advance(5h);
  // Read after the jump, because the final count is expected to reach this hour.
  const std::size_t hour_now = static_cast<std::size_t>(local_now().hour);
  auto sampled_hours = [&] {
    int count = 0;
    // Uses the mains-powered meter, which has no flat days, so an hour without a sample can only
    // come from the lapse.
    for (const json& bucket : buckets("wifi.5.33d0e6b7c003", "today")) count += bucket.at("sampleCount").get<int>();
    return count;
  };
  const int before = sampled_hours();

  ASSERT_EQ(post("/api/mihome/reauthorize", json::object()).status, 200);
  json p = progress();
  EXPECT_EQ(p.at("state"), "waiting");
  EXPECT_TRUE(p.at("running"));
  EXPECT_FALSE(p.at("done"));
  const std::string first_code = p.at("qrImageUrl");
  // Only the beginning is compared: the rest of the address may vary, and it has to differ once a
  // new code replaces this one.
  EXPECT_EQ(first_code.rfind("/api/mihome/reauthorize/qr-image", 0), 0u);
  EXPECT_EQ(progress().at("qrImageUrl"), first_code) << "the same code until it lapses";

  const auto image = client().Get("/api/mihome/reauthorize/qr-image", bearer(token_));
  // The result holds no response if the request itself failed, so it is checked before being
  // dereferenced.
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(image->get_header_value("Cache-Control"), "no-store");
  // The eight-byte PNG signature, given with its length so the comparison covers exactly those
  // bytes.
  EXPECT_EQ(image->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto signed_out_image = client().Get("/api/mihome/reauthorize/qr-image");
  ASSERT_TRUE(signed_out_image);
  EXPECT_EQ(signed_out_image->status, 401);

  // A code lapses after two minutes and a new one takes its place.
  clock_->advance(2min);
  EXPECT_NE(progress().at("qrImageUrl"), first_code);

  ASSERT_EQ(post("/api/mihome/test/scan", json::object()).status, 200);
  // The first poll after the scan reports done and running together. The stored authorisation is
  // still expired at that point, and only the next poll ends the flow.
  p = progress();
  EXPECT_TRUE(p.at("running")) << "still storing the new credentials";
  EXPECT_TRUE(p.at("done"));
  EXPECT_EQ(status().at("auth").at("status"), "expired") << "not before the flow has finished";
  p = progress();
  EXPECT_FALSE(p.at("running"));
  EXPECT_TRUE(p.at("done"));
  EXPECT_EQ(p.at("qrImageUrl"), "");

  const json renewed = status();
  EXPECT_EQ(renewed.at("auth").at("status"), "ok");
  EXPECT_FALSE(renewed.at("auth").contains("lastError"));
  // The renewal fills in the missed hours, one sample for each hour from midnight: if hour_now is
  // 14, the sum is 15.
  EXPECT_EQ(sampled_hours(), static_cast<int>(hour_now) + 1);
  EXPECT_GE(sampled_hours(), before);
  EXPECT_EQ(post("/api/mihome/sync", json::object()).status, 200);
}

TEST_F(ReauthTest, CancelTimeoutAndFailureEndTheFlow) {
  ASSERT_EQ(post("/api/mihome/reauthorize", json::object()).status, 200);
  EXPECT_EQ(progress().at("state"), "waiting");
  ASSERT_EQ(post("/api/mihome/reauthorize/cancel", json::object()).status, 200);
  json p = progress();
  EXPECT_FALSE(p.at("running"));
  EXPECT_FALSE(p.at("done"));
  // Cancelling withdraws the code, so a scan that arrives afterwards is a conflict and cannot
  // complete the flow.
  const JsonAnswer late_scan = post("/api/mihome/test/scan", json::object());
  EXPECT_EQ(late_scan.status, 409);
  EXPECT_EQ(late_scan.body.at("error"), "当前没有等待扫码的二维码");

  ASSERT_EQ(post("/api/mihome/reauthorize", json::object()).status, 200);
  progress();
  // Ten minutes end the whole flow. A single code lapses after two and is replaced, but here the
  // poll must report failure and not a fresh code.
  clock_->advance(10min);
  p = progress();
  EXPECT_EQ(p.at("state"), "failed");
  EXPECT_FALSE(p.at("running"));
  EXPECT_EQ(p.at("lastError"), "扫码超时，请刷新二维码");

  // A failed flow can be started again directly, without cancelling it first.
  ASSERT_EQ(post("/api/mihome/reauthorize", json::object()).status, 200);
  ASSERT_EQ(post("/api/mihome/test/fail", {{"error", "connect ETIMEDOUT 10.0.0.1:443"}}).status, 200);
  p = progress();
  EXPECT_EQ(p.at("state"), "failed");
  // The reported error text must reach the client unchanged.
  EXPECT_EQ(p.at("lastError"), "connect ETIMEDOUT 10.0.0.1:443");

  // A status the control does not know is refused rather than stored.
  const JsonAnswer bad_state = post("/api/mihome/test/auth", {{"status", "broken"}});
  EXPECT_EQ(bad_state.status, 400);
  // The controls act for the signed-in user only.
  const auto anonymous = post_json("/api/mihome/test/scan", "{}");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

}  // namespace
}  // namespace tessel::backend::testing
