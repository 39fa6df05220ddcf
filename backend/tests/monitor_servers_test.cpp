// The server list and histories over real HTTP: this machine online with
// its figures, the simulated server offline with its outage, the 24-hour
// window, and the failures.
#include <gtest/gtest.h>

#include "backend/monitor/server_store.h"
#include "backend/util/iso_time.h"
#include "monitor_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Milliseconds in a minute, the unit of the simulated server's reports and of the offsets below.
constexpr std::int64_t kMinuteMs = 60'000;

class ServersTest : public MonitorTest {
 protected:
  json items() {
    const JsonAnswer answer = get("/api/servers");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body.at("items");
  }
  // Tells the two servers apart by the simulated one's display name: true selects it, false
  // selects the other. The list is fetched anew on each call, so the status is current.
  json server_of_kind(bool simulated) {
    for (const json& item : items()) {
      if ((item.at("name") == "备用节点（模拟）") == simulated) return item;
    }
    ADD_FAILURE() << "no such server";
    return {};
  }
  json history(const std::string& uuid) {
    const JsonAnswer answer = get("/api/servers/" + uuid + "/history");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body.at("items");
  }
  // The fixture's clock, which also stamps the readings, so exact times can be expected.
  std::int64_t now_ms() const { return to_unix_ms(clock_->now()); }
};

TEST_F(ServersTest, ListsThisMachineOnlineAndTheSilentServerOffline) {
  const json list = items();
  ASSERT_EQ(list.size(), 2u);
  const json local = server_of_kind(false);
  EXPECT_EQ(local.at("status"), "online");
  // Exact equality holds because the reading carries the fixture's time, not the machine's own.
  EXPECT_EQ(local.at("recordedAt"), format_iso_utc(now_ms()));
  EXPECT_GT(local.at("memTotal").get<std::int64_t>(), 0);
  EXPECT_GT(local.at("diskTotal").get<std::int64_t>(), 0);
  EXPECT_GT(local.at("cpuCores").get<int>(), 0);
  EXPECT_GT(local.at("process").get<int>(), 0);
  EXPECT_GT(local.at("uptime").get<std::int64_t>(), 0);
  // Only the type is checked here, since zero is a fair reading on an idle machine.
  for (const char* member : {"cpuUsage", "ramUsed", "diskUsed", "load1", "load5", "load15", "connections"}) {
    EXPECT_TRUE(local.at(member).is_number()) << member;
  }

  const json simulated = server_of_kind(true);
  EXPECT_EQ(simulated.at("status"), "offline");
  // Its last report came 65 minutes ago (to the minute).
  const std::int64_t last = now_ms() - 65 * kMinuteMs;
  // Integer division drops the seconds: 125,000 ms becomes 2 * 60,000 = 120,000 ms.
  EXPECT_EQ(simulated.at("recordedAt"), format_iso_utc(last / kMinuteMs * kMinuteMs));
}

TEST_F(ServersTest, TheSimulatedHistoryHasAnHourLongHoleAndStopsAnHourAgo) {
  const json samples = history(server_of_kind(true).at("uuid"));
  ASSERT_GT(samples.size(), 1000u);
  const std::string outage_from = format_iso_utc(now_ms() - 9 * 60 * kMinuteMs);
  const std::string outage_to = format_iso_utc(now_ms() - 8 * 60 * kMinuteMs);
  std::string previous;
  for (const json& sample : samples) {
    for (const char* member : {"cpu", "ram", "load", "netIn", "netOut"}) {
      ASSERT_TRUE(sample.at(member).is_number()) << member;
    }
    const std::string period = sample.at("period");
    // The outage includes its start but not its end, so a sample exactly eight hours old is
    // allowed. The fixed-width UTC text compares in time order.
    EXPECT_FALSE(period >= outage_from && period < outage_to) << period;
    if (!previous.empty()) {
      // Strictly less, so two samples with the same time fail as well.
      ASSERT_LT(previous, period) << "oldest first";
    }
    previous = period;
  }
  // Minutes apart except for the outage: 1440 minutes minus the hour of
  // outage minus the last 65 minutes.
  EXPECT_NEAR(static_cast<double>(samples.size()), 1440 - 60 - 65, 2);
}

TEST_F(ServersTest, UnknownServersAndSignedOutCallsAreRefused) {
  const JsonAnswer unknown = get("/api/servers/no-such-server/history");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body.at("error"), "主机不存在");

  const auto signed_out = client().Get("/api/servers");
  ASSERT_TRUE(signed_out);
  EXPECT_EQ(signed_out->status, 401);
  // The server id does not exist, yet the answer is 401 and not 404: the sign-in check comes
  // first.
  const auto signed_out_history = client().Get("/api/servers/x/history");
  ASSERT_TRUE(signed_out_history);
  EXPECT_EQ(signed_out_history->status, 401);
}

class FastSamplingTest : public ServersTest {
 protected:
  // Samples every 20 ms of real time, while their stamps follow the fixture's clock, so a jump of
  // hours is recorded almost at once.
  FastSamplingTest() { sample_interval_ = 20ms; }

  // The condition is pasted into the SQL as it stands; the default "1" is true for every row and
  // counts them all.
  std::int64_t stored_samples(const std::string& where = "1") {
    return std::stoll(query_text("SELECT COUNT(*) FROM monitor_samples WHERE " + where));
  }
};

TEST_F(FastSamplingTest, KeepsTwentyFourHoursAndNoMore) {
  const std::string local = server_of_kind(false).at("uuid");
  const std::int64_t start = now_ms();
  // Sampling runs alongside the test, so it waits for a first reading before moving the clock;
  // otherwise nothing would bear the start time.
  ASSERT_TRUE(eventually([&] { return stored_samples() > 0 && history(local).size() >= 1; }));

  // 23 hours on, the first readings are still inside the window.
  clock_->advance(23h);
  const std::int64_t later = now_ms();
  // Waits for a reading stamped after the jump, so the sampler has demonstrably run at the new
  // time before the old reading is looked for.
  ASSERT_TRUE(eventually([&] { return stored_samples("recorded_at = " + std::to_string(later)) > 0; }));
  EXPECT_GT(stored_samples("recorded_at = " + std::to_string(start)), 0);

  // Two more hours: everything from the start has gone, also the simulated
  // server's whole day, while this machine keeps reporting.
  clock_->advance(2h);
  const std::int64_t now = now_ms();
  // The start is now 25 hours back. Both conditions must hold at once: nothing at or beyond the
  // window's edge is left, and a current reading exists. A reading exactly as old as the window
  // counts as expired, which is why the history check below is strict.
  ASSERT_TRUE(eventually([&] {
    return stored_samples("recorded_at <= " + std::to_string(now - monitor::kHistoryWindowMs)) == 0 &&
           stored_samples("recorded_at = " + std::to_string(now)) > 0;
  }));
  for (const json& sample : history(local)) {
    EXPECT_GT(sample.at("period").get<std::string>(), format_iso_utc(now - monitor::kHistoryWindowMs));
  }
  // Its newest report was 65 minutes old at the start, so it has expired too. The server itself
  // must stay listed, as offline.
  EXPECT_TRUE(history(server_of_kind(true).at("uuid")).empty());
  EXPECT_EQ(server_of_kind(false).at("status"), "online");
  EXPECT_EQ(server_of_kind(true).at("status"), "offline");
}

}  // namespace
}  // namespace tessel::backend::testing
