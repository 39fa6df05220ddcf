// GET /api/servers and GET /api/servers/{uuid}/history.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>

#include "backend/auth/authenticator.h"
#include "backend/monitor/server_store.h"
#include "backend/server/http_server.h"
#include "backend/util/clock.h"

namespace tessel::backend::monitor {

// A server counts as online while its latest sample is younger than three
// sampling intervals (plus a little slack for a busy machine).
bool is_fresh(std::int64_t recorded_at_ms, TimePoint now, std::chrono::milliseconds interval);

class ServerRoutes {
 public:
  ServerRoutes(Authenticator& auth, ServerStore& store, const Clock& clock, std::chrono::milliseconds interval)
      : auth_(auth), store_(store), clock_(clock), interval_(interval) {}

  void register_on(HttpServer& server);

  nlohmann::json list();
  nlohmann::json history(const std::string& uuid);

 private:
  Authenticator& auth_;
  ServerStore& store_;
  const Clock& clock_;
  std::chrono::milliseconds interval_;
};

}  // namespace tessel::backend::monitor
