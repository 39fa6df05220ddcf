/*
 * Takes one reading of CPU, memory, disk, load, processes and network from the proc folder and
 * statvfs. The text of each proc file goes to a parser, while CPU use and network rates compare
 * the new counters with those kept from the call before. Each call then replaces the kept
 * counters, so a rate covers the time between two calls.
 */
#include "backend/monitor/machine_sampler.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace tessel::backend::monitor {

namespace fs = std::filesystem;

namespace {

// /proc files report a size of 0, so read until the end.
std::string read_text(const fs::path& file) {
  // A file that cannot be opened gives an empty text, which the parsers then receive.
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int count_processes(const fs::path& proc) {
  int count = 0;
  std::error_code error;
  // The error_code forms keep the walk from throwing; on an error it ends and the count so far is
  // returned.
  for (fs::directory_iterator it(proc, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Only the folders of processes have names made up entirely of digits; others, such as "net",
    // are skipped.
    if (!name.empty() && std::all_of(name.begin(), name.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
      ++count;
    }
  }
  return count;
}

// The share of elapsed CPU time that was not idle, held within 0 to 100. If total goes from 1000
// to 1200 and idle from 800 to 950, 50 of 200 were busy: 25 percent.
double percent_busy(const CpuTimes& from, const CpuTimes& to) {
  // Also prevents a division by zero and the wrap of an unsigned subtraction when the counters
  // stand still or go back.
  if (to.total <= from.total) return 0;
  const double total = static_cast<double>(to.total - from.total);
  const double idle = to.idle >= from.idle ? static_cast<double>(to.idle - from.idle) : 0;
  const double busy = (total - idle) / total * 100;
  return busy < 0 ? 0 : (busy > 100 ? 100 : busy);
}

double rate(std::uint64_t from, std::uint64_t to, double seconds) {
  // A counter that went back (interface reset) gives no rate.
  if (seconds <= 0 || to < from) return 0;
  return static_cast<double>(to - from) / seconds;
}

}  // namespace

ServerSample MachineSampler::sample(TimePoint now) {
  ServerSample sample;
  sample.recorded_at_ms = to_unix_ms(now);

  const std::string stat = read_text(proc_ / "stat");
  const CpuTimes cpu = parse_cpu_times(stat);
  sample.cpu_cores = count_cpu_cores(stat);

  const MemoryInfo memory = parse_meminfo(read_text(proc_ / "meminfo"));
  sample.mem_total = static_cast<std::int64_t>(memory.total);
  sample.ram_used = static_cast<std::int64_t>(memory.total - memory.available);

  struct statvfs disk {};
  // If the call fails, the disk figures keep the defaults of ServerSample and the rest of the
  // reading goes on.
  if (statvfs(disk_.c_str(), &disk) == 0) {
    sample.disk_total = static_cast<std::int64_t>(disk.f_blocks) * static_cast<std::int64_t>(disk.f_frsize);
    // Block counts are in units of f_frsize. f_bfree includes the blocks reserved for root, so
    // these do not count as used.
    sample.disk_used =
        static_cast<std::int64_t>(disk.f_blocks - disk.f_bfree) * static_cast<std::int64_t>(disk.f_frsize);
  }

  const LoadAverages load = parse_loadavg(read_text(proc_ / "loadavg"));
  sample.load1 = load.load1;
  sample.load5 = load.load5;
  sample.load15 = load.load15;
  sample.uptime = parse_uptime_seconds(read_text(proc_ / "uptime"));
  sample.processes = count_processes(proc_);
  // The kernel lists IPv4 and IPv6 sockets in separate tables, so both are added up.
  sample.connections =
      count_connections(read_text(proc_ / "net" / "tcp")) + count_connections(read_text(proc_ / "net" / "tcp6"));

  const NetCounters net = parse_net_dev(read_text(proc_ / "net" / "dev"));
  // Taken right after the network counters, so that the seconds match the span in which the bytes
  // were counted.
  const auto steady_now = std::chrono::steady_clock::now();
  if (previous_) {
    const double seconds = std::chrono::duration<double>(steady_now - previous_->at).count();
    sample.cpu_usage = percent_busy(previous_->cpu, cpu);
    sample.net_in = rate(previous_->net.received, net.received, seconds);
    sample.net_out = rate(previous_->net.sent, net.sent, seconds);
  } else {
    sample.cpu_usage = percent_busy(CpuTimes{}, cpu);
  }
  // Must come after the comparisons above, which still need the old counters.
  previous_ = Previous{cpu, net, steady_now};
  return sample;
}

}  // namespace tessel::backend::monitor
