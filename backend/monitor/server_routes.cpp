/*
 * Answers the server list and one server's recent history as JSON, reading both from the server
 * store. register_on binds the two paths to handlers that check the user first and then call list
 * or history. Whether a server is online is not stored: list works it out on each request from the
 * age of the latest sample.
 */
#include "backend/monitor/server_routes.h"

#include "backend/monitor/monitor_messages.h"
#include "backend/server/api_error.h"
#include "backend/server/respond.h"
#include "backend/util/iso_time.h"

namespace tessel::backend::monitor {

using nlohmann::json;

namespace {

constexpr std::chrono::milliseconds kFreshnessSlack{5'000};

json server_json(const Server& server, const std::optional<ServerSample>& latest, bool online) {
  // A server without samples is answered with zeros and an empty recordedAt, so the set of fields
  // stays the same.
  const ServerSample s = latest.value_or(ServerSample{});
  return json{{"uuid", server.uuid},
              {"name", server.name},
              {"status", online ? "online" : "offline"},
              {"recordedAt", latest ? format_iso_utc(s.recorded_at_ms) : ""},
              {"cpuUsage", s.cpu_usage},
              {"ramUsed", s.ram_used},
              {"memTotal", s.mem_total},
              {"diskUsed", s.disk_used},
              {"diskTotal", s.disk_total},
              {"load1", s.load1},
              {"load5", s.load5},
              {"load15", s.load15},
              {"cpuCores", s.cpu_cores},
              {"process", s.processes},
              {"connections", s.connections},
              {"uptime", s.uptime}};
}

}  // namespace

// With a 10-second interval the limit is 3 × 10,000 + 5,000 = 35,000 ms: an age of exactly 35,000
// is still fresh, 35,001 is not. A sample dated after now has a negative age and counts as fresh.
bool is_fresh(std::int64_t recorded_at_ms, TimePoint now, std::chrono::milliseconds interval) {
  const std::int64_t age = to_unix_ms(now) - recorded_at_ms;
  return age <= (3 * interval + kFreshnessSlack).count();
}

json ServerRoutes::list() {
  // Read once, so that all servers are judged against the same moment.
  const TimePoint now = clock_.now();
  json items = json::array();
  for (const Server& server : store_.list()) {
    const std::optional<ServerSample> latest = store_.latest(server.uuid);
    // The test on latest must come first, as it guards the dereference; no sample means offline.
    items.push_back(server_json(server, latest, latest && is_fresh(latest->recorded_at_ms, now, interval_)));
  }
  return json{{"items", std::move(items)}};
}

json ServerRoutes::history(const std::string& uuid) {
  // Separates an unknown server, which is an error, from a known one without recent samples, which
  // gives an empty list.
  if (!store_.find(uuid)) throw ApiError::not_found(kMessageServerNotFound);
  const std::int64_t since = to_unix_ms(clock_.now()) - kHistoryWindowMs;
  json items = json::array();
  for (const ServerSample& s : store_.since(uuid, since)) {
    items.push_back({{"period", format_iso_utc(s.recorded_at_ms)},
                     {"cpu", s.cpu_usage},
                     {"ram", s.ram_used},
                     {"load", s.load1},
                     {"netIn", s.net_in},
                     {"netOut", s.net_out}});
  }
  return json{{"items", std::move(items)}};
}

void ServerRoutes::register_on(HttpServer& server) {
  // The handlers capture this, so the ServerRoutes object must outlive their use by the server.
  server.get("/api/servers", [this](const Request& req, Response& res) {
    auth_.require_user(req);
    respond_json(res, list());
  });
  server.get("/api/servers/([^/]+)/history", [this](const Request& req, Response& res) {
    auth_.require_user(req);
    respond_json(res, history(req.matches[1]));
  });
}

}  // namespace tessel::backend::monitor
