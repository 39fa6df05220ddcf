/*
 * Answers the sensor requests of a user from stored samples, which it first brings up to date.
 * There is no background work here: an account is created on first use with a simulated past, and
 * later calls add the hours since the last sampled one. Sampling stops while the authorisation is
 * not "ok" and picks up at the same point after a renewal. The public methods therefore begin with
 * ensure_account, and those that read samples catch up before reading.
 */
#include "backend/monitor/sensor_service.h"

#include <set>

#include "backend/monitor/local_calendar.h"
#include "backend/monitor/monitor_messages.h"
#include "backend/monitor/sensor_simulation.h"
#include "backend/server/api_error.h"

namespace tessel::backend::monitor {

using nlohmann::json;

namespace {

// Stored 215 becomes 21.5; a missing reading becomes null.
json tenths(const std::optional<std::int64_t>& deci) {
  return deci ? json(static_cast<double>(*deci) / 10) : json(nullptr);
}

std::vector<SensorDevice> devices_of(const std::vector<SensorHome>& homes) {
  std::vector<SensorDevice> devices;
  for (const SensorHome& home : homes) devices.insert(devices.end(), home.devices.begin(), home.devices.end());
  return devices;
}

}  // namespace

// A new account starts a fixed number of days back, on a full hour, and sampling fills that
// stretch at once. The account is read again at the end because sampling may have moved its mark.
SensorAccount SensorService::ensure_account(const std::string& user_id) {
  if (auto account = store_.account(user_id)) return *account;
  const std::int64_t now_ms = to_unix_ms(clock_.now());
  const std::int64_t from = floor_hour(now_ms) - kSimulatedHistoryDays * 24 * kHourMs;
  store_.create_account(user_id, simulated_homes(), from);
  sample_up_to_now(user_id);
  return *store_.account(user_id);
}

int SensorService::sample_up_to_now(const std::string& user_id) {
  // Held from reading the mark to storing the samples; otherwise two requests at once could both
  // add the same hours.
  std::lock_guard lock(sampling_);
  const std::optional<SensorAccount> account = store_.account(user_id);
  if (!account || account->auth_status != "ok") return 0;
  // The end of the current hour, so the running hour is covered too. At 14:20 this is 15:00, and
  // further calls before 15:00 find nothing to do.
  const std::int64_t until = floor_hour(to_unix_ms(clock_.now())) + kHourMs;
  if (account->sampled_until_ms >= until) return 0;
  const std::vector<SensorSample> samples =
      simulated_readings(devices_of(store_.homes(user_id)), account->sampled_until_ms, until);
  store_.add_samples(user_id, samples, until);
  return static_cast<int>(samples.size());
}

json SensorService::device_json(const std::string& user_id, const SensorDevice& device, std::int64_t now_ms) {
  json item{{"did", device.did},
            {"name", device.name},
            {"title", device.alias ? *device.alias : device.name},
            {"battery", device.battery ? json(*device.battery) : json(nullptr)},
            {"latest", nullptr}};
  if (device.alias) item["alias"] = *device.alias;

  if (const std::optional<SensorSample> latest = store_.latest(user_id, device.did)) {
    // The extremes belong to the day of the latest sample, which lies in the past when sampling
    // has stopped, so they always fit the reading shown beside them.
    const std::int64_t day_start = local_day_start(latest->hour_ms);
    const LocalParts day = local_parts(day_start);
    const std::int64_t day_end = local_instant(day.year, day.month, day.day + 1, 0);
    std::optional<std::int64_t> t_min, t_max, h_min, h_max;
    for (const SensorSample& s : store_.samples(user_id, device.did, day_start, day_end)) {
      if (s.temperature_deci) {
        t_min = t_min ? std::min(*t_min, *s.temperature_deci) : *s.temperature_deci;
        t_max = t_max ? std::max(*t_max, *s.temperature_deci) : *s.temperature_deci;
      }
      if (s.humidity_deci) {
        h_min = h_min ? std::min(*h_min, *s.humidity_deci) : *s.humidity_deci;
        h_max = h_max ? std::max(*h_max, *s.humidity_deci) : *s.humidity_deci;
      }
    }
    json sample{{"temperature", tenths(latest->temperature_deci)}, {"humidity", tenths(latest->humidity_deci)}};
    // Minimum and maximum are set together, so testing one is enough. A day without readings of a
    // quantity leaves its keys out.
    if (t_min) sample["temperatureMin"] = tenths(t_min), sample["temperatureMax"] = tenths(t_max);
    if (h_min) sample["humidityMin"] = tenths(h_min), sample["humidityMax"] = tenths(h_max);
    item["latest"] = std::move(sample);
  }

  // Whole days without a single sample, from the device's first sample (at
  // most a month back) to yesterday.
  json missing = json::array();
  if (const std::optional<std::int64_t> first = store_.first_hour(user_id, device.did)) {
    const LocalParts today = local_parts(now_ms);
    const std::int64_t today_start = local_instant(today.year, today.month, today.day, 0);
    std::int64_t from = local_instant(today.year, today.month, today.day - kMissingDaysWindow, 0);
    // Days before the device's first sample are not missing. If that sample is from today, from
    // equals today_start and the list stays empty.
    if (*first > from) from = local_day_start(*first);
    std::set<std::string> sampled_days;
    for (const SensorSample& s : store_.samples(user_id, device.did, from, today_start)) {
      sampled_days.insert(local_day_text(s.hour_ms));
    }
    const LocalParts start = local_parts(from);
    for (int offset = 0;; ++offset) {
      // Steps by calendar day instead of adding 24 hours, since a day with a clock change is
      // shorter or longer. local_instant has to carry a day number past the end of the month.
      const std::int64_t day = local_instant(start.year, start.month, start.day + offset, 0);
      if (day >= today_start) break;
      const std::string text = local_day_text(day);
      if (!sampled_days.contains(text)) missing.push_back(text);
    }
  }
  item["missingDays"] = std::move(missing);
  return item;
}

json SensorService::status(const std::string& user_id) {
  ensure_account(user_id);
  sample_up_to_now(user_id);
  // Read after the catch-up and sure to exist, because ensure_account created it if needed.
  const SensorAccount account = *store_.account(user_id);
  // Taken once, so all devices agree on which day is today.
  const std::int64_t now_ms = to_unix_ms(clock_.now());
  json homes = json::array();
  for (const SensorHome& home : store_.homes(user_id)) {
    json devices = json::array();
    for (const SensorDevice& device : home.devices) devices.push_back(device_json(user_id, device, now_ms));
    homes.push_back({{"homeId", home.home_id}, {"name", home.name}, {"devices", std::move(devices)}});
  }
  json auth{{"status", account.auth_status}};
  if (!account.last_error.empty()) auth["lastError"] = account.last_error;
  return json{{"auth", std::move(auth)}, {"homes", std::move(homes)}};
}

json SensorService::history(const std::string& user_id, const std::string& did, HistoryRange range) {
  ensure_account(user_id);
  // An unknown device is refused before any sampling is done for it.
  if (!store_.device(user_id, did)) throw ApiError::not_found(kMessageDeviceNotFound);
  sample_up_to_now(user_id);
  const std::vector<BucketSpan> spans = history_buckets(range, to_unix_ms(clock_.now()));
  // One query covers the whole range, from the first span's start to the last one's end;
  // bucket_json then divides the samples up.
  const std::vector<SensorSample> samples = store_.samples(user_id, did, spans.front().start_ms, spans.back().end_ms);
  return json{{"range", range == HistoryRange::today   ? "today"
                        : range == HistoryRange::month ? "month"
                                                       : "year"},
              {"buckets", bucket_json(spans, samples)}};
}

// No value clears the alias, and the device's title falls back to its name.
void SensorService::set_alias(const std::string& user_id, const std::string& did,
                              const std::optional<std::string>& alias) {
  ensure_account(user_id);
  if (!store_.device(user_id, did)) throw ApiError::not_found(kMessageDeviceNotFound);
  store_.set_alias(user_id, did, alias);
}

// Changes the state only. After a switch to "ok" the gap is filled by the next call that samples.
void SensorService::set_auth(const std::string& user_id, const std::string& status, const std::string& last_error) {
  ensure_account(user_id);
  store_.set_auth(user_id, status, last_error);
}

void SensorService::renew(const std::string& user_id) {
  // Has to come first: sample_up_to_now does nothing until the state is "ok". The catch-up then
  // covers the hours missed meanwhile.
  set_auth(user_id, "ok", "");
  sample_up_to_now(user_id);
}

}  // namespace tessel::backend::monitor
