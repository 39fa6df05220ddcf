/*
 * Turns the text of files under /proc into plain figures without opening a file itself: callers
 * pass the contents in. Small helpers cut the text into lines, the lines into fields and the
 * fields into numbers, and each parser picks the lines and columns it needs. Lines and fields are
 * views into the caller's text, so it has to stay alive until the parser returns. Nothing is kept
 * between calls, so a rate or a usage share needs the difference of two readings.
 */
#include "backend/monitor/proc_readings.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

namespace tessel::backend::monitor {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A final newline adds no empty last line: "a\nb\n" gives two lines. Empty lines in between are
// kept, so parsers must cope with a line that has no fields.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// Reads the leading digits and ignores what follows them. Text without digits, with a minus sign
// or too large for 64 bits gives 0.
std::uint64_t to_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? value : 0;
}

double to_double(std::string_view text) {
  // strtod needs a terminated string; fields are short.
  const std::string copy(text.substr(0, 64));
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() ? 0.0 : value;
}

}  // namespace

// Takes the summary line only, since "cpu0" and the like differ from "cpu" as a whole field. For
// "cpu 10 0 5 80 5" the total is 100 and idle is 85. Text without that line gives zeros.
CpuTimes parse_cpu_times(std::string_view proc_stat) {
  for (std::string_view line : lines_of(proc_stat)) {
    const auto fields = fields_of(line);
    if (fields.empty() || fields[0] != "cpu") continue;
    CpuTimes times;
    // user nice system idle iowait irq softirq steal (guest time is already
    // counted in user and nice).
    for (std::size_t i = 1; i < fields.size() && i <= 8; ++i) {
      const std::uint64_t value = to_unsigned(fields[i]);
      times.total += value;
      if (i == 4 || i == 5) times.idle += value;
    }
    return times;
  }
  return {};
}

int count_cpu_cores(std::string_view proc_stat) {
  int cores = 0;
  for (std::string_view line : lines_of(proc_stat)) {
    // The digit after "cpu" tells a core's line from the summary line, which has a blank there.
    if (line.size() > 3 && line.substr(0, 3) == "cpu" && line[3] >= '0' && line[3] <= '9') ++cores;
  }
  return cores;
}

MemoryInfo parse_meminfo(std::string_view meminfo) {
  std::uint64_t total = 0, available = 0, free = 0, buffers = 0, cached = 0;
  bool has_available = false;
  for (std::string_view line : lines_of(meminfo)) {
    const auto fields = fields_of(line);
    if (fields.size() < 2) continue;
    const std::uint64_t bytes = to_unsigned(fields[1]) * 1024;  // the kernel writes kB
    if (fields[0] == "MemTotal:") total = bytes;
    else if (fields[0] == "MemAvailable:") available = bytes, has_available = true;
    else if (fields[0] == "MemFree:") free = bytes;
    else if (fields[0] == "Buffers:") buffers = bytes;
    else if (fields[0] == "Cached:") cached = bytes;
  }
  if (!has_available) available = free + buffers + cached;
  // Keeps total minus available from wrapping around in unsigned arithmetic. Without a MemTotal
  // line both figures end up 0.
  if (available > total) available = total;
  return {total, available};
}

LoadAverages parse_loadavg(std::string_view loadavg) {
  const auto fields = fields_of(lines_of(loadavg).empty() ? std::string_view() : lines_of(loadavg)[0]);
  LoadAverages load;
  if (fields.size() >= 3) {
    load.load1 = to_double(fields[0]);
    load.load5 = to_double(fields[1]);
    load.load15 = to_double(fields[2]);
  }
  return load;
}

std::int64_t parse_uptime_seconds(std::string_view uptime) {
  const auto fields = fields_of(uptime);
  if (fields.empty()) return 0;
  const double seconds = to_double(fields[0]);
  // Drops the fraction, so "350.90" gives 350; negative or unreadable text gives 0.
  return seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

NetCounters parse_net_dev(std::string_view net_dev) {
  NetCounters counters;
  for (std::string_view line : lines_of(net_dev)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the two header lines
    // The name is split off at the colon first, because a counter may follow it without a blank,
    // as in "eth0:123".
    const auto name = fields_of(line.substr(0, colon));
    if (name.size() != 1 || name[0] == "lo") continue;
    const auto fields = fields_of(line.substr(colon + 1));
    if (fields.size() < 9) continue;
    counters.received += to_unsigned(fields[0]);
    // Eight receive columns come before the transmit ones, so field 8 is the bytes sent.
    counters.sent += to_unsigned(fields[8]);
  }
  return counters;
}

int count_connections(std::string_view net_tcp) {
  constexpr std::string_view kListenState = "0A";
  int count = 0;
  bool header = true;
  for (std::string_view line : lines_of(net_tcp)) {
    if (header) {
      header = false;
      continue;
    }
    const auto fields = fields_of(line);
    // The state is the fourth column, in hexadecimal; shorter lines are skipped.
    if (fields.size() > 3 && fields[3] != kListenState) ++count;
  }
  return count;
}

}  // namespace tessel::backend::monitor
