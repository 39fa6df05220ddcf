// Parsers of the kernel's text files under /proc. Each takes the file's
// text and never throws: a field it cannot read counts as 0, so a strange
// kernel gives odd figures instead of a dead sampler.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel::backend::monitor {

// The first "cpu" line of /proc/stat: jiffies spent idle (idle + iowait)
// and in total since boot.
struct CpuTimes {
  std::uint64_t idle = 0;
  std::uint64_t total = 0;
};
CpuTimes parse_cpu_times(std::string_view proc_stat);

// The number of "cpuN" lines of /proc/stat.
int count_cpu_cores(std::string_view proc_stat);

// /proc/meminfo in bytes. `available` falls back to free + buffers + cached
// on kernels without MemAvailable.
struct MemoryInfo {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};
MemoryInfo parse_meminfo(std::string_view meminfo);

struct LoadAverages {
  double load1 = 0;
  double load5 = 0;
  double load15 = 0;
};
LoadAverages parse_loadavg(std::string_view loadavg);

// The first field of /proc/uptime, whole seconds.
std::int64_t parse_uptime_seconds(std::string_view uptime);

// Bytes received and sent by every interface but loopback, from
// /proc/net/dev.
struct NetCounters {
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
};
NetCounters parse_net_dev(std::string_view net_dev);

// Sockets of /proc/net/tcp or tcp6 that are not listening.
int count_connections(std::string_view net_tcp);

}  // namespace tessel::backend::monitor
