// The simulated home-sensor account of each user: its authorisation state,
// homes, devices with their aliases, and hourly samples kept for good.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "backend/store/migrations.h"

namespace tessel::backend::monitor {

struct SensorAccount {
  std::string auth_status;  // "ok", "expired" or "pending"
  std::string last_error;
  std::int64_t sampled_until_ms = 0;  // hours before this have been sampled
};

struct SensorDevice {
  std::string did;
  std::string home_id;
  std::string name;
  std::optional<std::string> alias;
  std::optional<std::int64_t> battery;
  int index = 0;  // position in the account, drives the simulation
};

struct SensorHome {
  std::string home_id;
  std::string name;
  std::vector<SensorDevice> devices;
};

// Tenths of a degree and of a percent; either may be missing.
struct SensorSample {
  std::string did;
  std::int64_t hour_ms = 0;
  std::optional<std::int64_t> temperature_deci;
  std::optional<std::int64_t> humidity_deci;
};

std::vector<Migration> sensor_migrations();

class SensorStore {
 public:
  explicit SensorStore(Database& db) : db_(db) {}

  std::optional<SensorAccount> account(const std::string& user_id);
  // Creates the account with its homes and devices, sampled from
  // `sampled_from_ms`. Does nothing when it exists.
  void create_account(const std::string& user_id, const std::vector<SensorHome>& homes, std::int64_t sampled_from_ms);
  void set_auth(const std::string& user_id, const std::string& status, const std::string& last_error);

  std::vector<SensorHome> homes(const std::string& user_id);
  std::optional<SensorDevice> device(const std::string& user_id, const std::string& did);
  void set_alias(const std::string& user_id, const std::string& did, const std::optional<std::string>& alias);

  // Adds samples (an hour already held is kept) and moves the account's
  // sampled-until mark, in one transaction.
  void add_samples(const std::string& user_id, const std::vector<SensorSample>& samples, std::int64_t sampled_until_ms);
  // The device's samples in [from_ms, to_ms), oldest first.
  std::vector<SensorSample> samples(const std::string& user_id, const std::string& did, std::int64_t from_ms,
                                    std::int64_t to_ms);
  std::optional<SensorSample> latest(const std::string& user_id, const std::string& did);
  std::optional<std::int64_t> first_hour(const std::string& user_id, const std::string& did);

 private:
  Database& db_;
};

}  // namespace tessel::backend::monitor
