// The second server of the list: a machine that reported every minute until
// an hour ago, with a one-hour outage earlier in the day, and then stopped.
#pragma once

#include <vector>

#include "backend/monitor/server_sample.h"
#include "backend/util/clock.h"

namespace tessel::backend::monitor {

inline constexpr const char* kSimulatedServerName = "备用节点（模拟）";

// Minute samples from `now` − 24 h to `now` − 65 min, leaving out the hour
// from `now` − 9 h to `now` − 8 h.
std::vector<ServerSample> simulated_server_history(TimePoint now);

}  // namespace tessel::backend::monitor
