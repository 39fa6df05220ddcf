/*
 * Builds a made-up day of minute samples from nothing but the given time. Each reading is a base
 * value plus a sine wave over the day, most with a wobble hashed from the minute number, so
 * calling again for the same minute gives the same load figures. Uptime is the exception: it is
 * carried from one loop step to the next and so depends on where the history starts.
 */
#include "backend/monitor/simulated_server.h"

#include <cmath>
#include <cstdint>

namespace tessel::backend::monitor {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr double kPi = 3.14159265358979323846;
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

// A repeatable wobble in [0, 1) from the minute number.
double wobble(std::int64_t minute) {
  // Unsigned multiplication wraps, so any minute is valid input; the largest result is 0.9999.
  std::uint64_t x = static_cast<std::uint64_t>(minute) * 0x9E3779B97F4A7C15ULL;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 32;
  return static_cast<double>(x % 10'000) / 10'000.0;
}

}  // namespace

std::vector<ServerSample> simulated_server_history(TimePoint now) {
  const std::int64_t now_ms = to_unix_ms(now);
  // Rounds down to a whole minute and steps one on, so the first sample is later than 24 hours
  // ago: a window start of 90,000 ms gives 120,000.
  const std::int64_t first = (now_ms - 24 * kHourMs) / kMinuteMs * kMinuteMs + kMinuteMs;
  const std::int64_t last = now_ms - 65 * kMinuteMs;
  const std::int64_t outage_from = now_ms - 9 * kHourMs;
  const std::int64_t outage_to = now_ms - 8 * kHourMs;
  std::vector<ServerSample> samples;
  std::int64_t uptime = 12 * 86'400;
  for (std::int64_t at = first; at <= last; at += kMinuteMs) {
    uptime += 60;
    if (at >= outage_from && at < outage_to) {
      // The skipped minutes keep resetting this, so the first sample after the gap shows 60
      // seconds.
      uptime = 0;  // it rebooted after the outage
      continue;
    }
    const std::int64_t minute = at / kMinuteMs;
    const double day_phase = std::sin(2 * kPi * static_cast<double>(minute % 1440) / 1440.0);
    const double noise = wobble(minute);
    ServerSample s;
    s.recorded_at_ms = at;
    // Swings between about 10 and 60 percent.
    s.cpu_usage = std::round((28 + 18 * day_phase + 14 * noise) * 100) / 100;
    s.mem_total = 8 * kGiB;
    s.ram_used = static_cast<std::int64_t>((3.1 + 0.6 * day_phase + 0.3 * noise) * static_cast<double>(kGiB));
    s.disk_total = 100 * kGiB;
    s.disk_used = static_cast<std::int64_t>(41.5 * static_cast<double>(kGiB));
    s.load1 = std::round((0.9 + 0.6 * day_phase + 0.5 * noise) * 100) / 100;
    s.load5 = std::round((0.9 + 0.5 * day_phase) * 100) / 100;
    s.load15 = std::round((0.9 + 0.4 * day_phase) * 100) / 100;
    s.cpu_cores = 4;
    s.processes = 180 + static_cast<int>(noise * 20);
    s.connections = 40 + static_cast<int>(noise * 30);
    s.uptime = uptime;
    s.net_in = std::round(120'000 + 80'000 * day_phase + 60'000 * noise);
    s.net_out = std::round(40'000 + 20'000 * day_phase + 30'000 * wobble(minute + 7));
    samples.push_back(s);
  }
  return samples;
}

}  // namespace tessel::backend::monitor
