// One reading of a server, as stored and as answered.
#pragma once

#include <cstdint>

namespace tessel::backend::monitor {

struct ServerSample {
  std::int64_t recorded_at_ms = 0;
  double cpu_usage = 0;  // percent
  std::int64_t ram_used = 0;
  std::int64_t mem_total = 0;
  std::int64_t disk_used = 0;
  std::int64_t disk_total = 0;
  double load1 = 0;
  double load5 = 0;
  double load15 = 0;
  int cpu_cores = 0;
  int processes = 0;
  int connections = 0;
  std::int64_t uptime = 0;  // seconds since boot
  double net_in = 0;        // bytes per second
  double net_out = 0;
};

}  // namespace tessel::backend::monitor
