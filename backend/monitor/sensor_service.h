// The simulated home-sensor cloud account behind /api/mihome: created for a
// user on first use, sampled hourly while its authorisation is "ok" (hours
// missed while it had lapsed are filled in once it is renewed).
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/monitor/sensor_history.h"
#include "backend/monitor/sensor_store.h"
#include "backend/util/clock.h"

namespace tessel::backend::monitor {

// Days before today that `missingDays` looks back over.
inline constexpr int kMissingDaysWindow = 30;

class SensorService {
 public:
  SensorService(SensorStore& store, const Clock& clock) : store_(store), clock_(clock) {}

  // The account, created and sampled up to now when it is new.
  SensorAccount ensure_account(const std::string& user_id);
  // Adds the hours since the last sampling when the authorisation works;
  // returns how many samples were added.
  int sample_up_to_now(const std::string& user_id);

  nlohmann::json status(const std::string& user_id);
  // Throws ApiError not_found for an unknown device.
  nlohmann::json history(const std::string& user_id, const std::string& did, HistoryRange range);
  void set_alias(const std::string& user_id, const std::string& did, const std::optional<std::string>& alias);
  void set_auth(const std::string& user_id, const std::string& status, const std::string& last_error);
  // Credentials renewed: authorisation back to "ok" and the gap filled.
  void renew(const std::string& user_id);

 private:
  nlohmann::json device_json(const std::string& user_id, const SensorDevice& device, std::int64_t now_ms);

  SensorStore& store_;
  const Clock& clock_;
  std::mutex sampling_;  // one sampler per moment: a new account's year is costly
};

}  // namespace tessel::backend::monitor
