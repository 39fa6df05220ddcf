/*
 * Keeps sensor accounts in SQLite, with homes, devices and samples all keyed by user. Writers take
 * the database through lock() and readers through read(); the writes that touch several tables run
 * in one transaction. An account has to be created before samples are added, because samples refer
 * to its devices and the sampled-until mark lives in its row. Lookups that find nothing return an
 * empty optional or vector, while updates for an unknown user or device change no rows and report
 * nothing.
 */
#include "backend/monitor/sensor_store.h"

namespace tessel::backend::monitor {

namespace {

// The primary key of sensor_samples allows one row per device and hour, which is what lets
// repeated sampling be ignored. WITHOUT ROWID stores the rows in key order, so one device's hours
// lie together and range, newest and oldest lookups need no further index. Deleting an account
// cascades to its devices and from there to their samples.
constexpr const char* kSensorTables = R"sql(
CREATE TABLE sensor_accounts (
  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  auth_status TEXT NOT NULL,
  last_error TEXT NOT NULL DEFAULT '',
  sampled_until INTEGER NOT NULL
);
CREATE TABLE sensor_homes (
  user_id TEXT NOT NULL REFERENCES sensor_accounts (user_id) ON DELETE CASCADE,
  home_id TEXT NOT NULL,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (user_id, home_id)
);
CREATE TABLE sensor_devices (
  user_id TEXT NOT NULL REFERENCES sensor_accounts (user_id) ON DELETE CASCADE,
  did TEXT NOT NULL,
  home_id TEXT NOT NULL,
  name TEXT NOT NULL,
  alias TEXT,
  battery INTEGER,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (user_id, did)
);
CREATE TABLE sensor_samples (
  user_id TEXT NOT NULL,
  did TEXT NOT NULL,
  hour INTEGER NOT NULL,
  temperature_deci INTEGER,
  humidity_deci INTEGER,
  PRIMARY KEY (user_id, did, hour),
  FOREIGN KEY (user_id, did) REFERENCES sensor_devices (user_id, did) ON DELETE CASCADE
) WITHOUT ROWID;
)sql";

// Reads by position, so the numbers here must follow the order of kDeviceColumns. sort_order comes
// back as the index, which means that changing it in the table would also change what the
// simulation produces for the device.
SensorDevice read_device(const Statement& row) {
  SensorDevice device;
  device.did = row.column_text(0);
  device.home_id = row.column_text(1);
  device.name = row.column_text(2);
  device.alias = row.column_optional_text(3);
  if (!row.is_null(4)) device.battery = row.column_int(4);
  device.index = static_cast<int>(row.column_int(5));
  return device;
}

constexpr const char* kDeviceColumns = "did, home_id, name, alias, battery, sort_order";

// Expects hour, temperature and humidity in that order. The did is passed in because the queries
// filter on it and do not select it.
SensorSample read_sample(const Statement& row, const std::string& did) {
  SensorSample sample;
  sample.did = did;
  sample.hour_ms = row.column_int(0);
  if (!row.is_null(1)) sample.temperature_deci = row.column_int(1);
  if (!row.is_null(2)) sample.humidity_deci = row.column_int(2);
  return sample;
}

// An absent value is stored as NULL rather than 0, so a missing reading stays distinct from a real
// 0.
void bind_optional(Statement& statement, int index, const std::optional<std::int64_t>& value) {
  if (value) statement.bind(index, *value);
  else statement.bind_null(index);
}

}  // namespace

std::vector<Migration> sensor_migrations() { return {{"monitor/002_sensors", kSensorTables}}; }

std::optional<SensorAccount> SensorStore::account(const std::string& user_id) {
  auto session = db_.read();
  Statement query =
      session->prepare("SELECT auth_status, last_error, sampled_until FROM sensor_accounts WHERE user_id = ?");
  query.bind(1, user_id);
  if (!query.step()) return std::nullopt;
  return SensorAccount{query.column_text(0), query.column_text(1), query.column_int(2)};
}

void SensorStore::create_account(const std::string& user_id, const std::vector<SensorHome>& homes,
                                 std::int64_t sampled_from_ms) {
  auto session = db_.lock();
  session->transaction([&] {
    // The insert itself tests whether the account exists, so no separate lookup can go stale
    // before the write.
    Statement account = session->prepare(
        "INSERT OR IGNORE INTO sensor_accounts (user_id, auth_status, sampled_until) VALUES (?, 'ok', ?)");
    account.bind(1, user_id).bind(2, sampled_from_ms).run();
    // No row changed means the account was already there. Returning here keeps its homes, aliases
    // and mark, and avoids inserting homes whose keys are taken.
    if (session->changes() == 0) return;
    int home_order = 0;
    for (const SensorHome& home : homes) {
      Statement insert_home =
          session->prepare("INSERT INTO sensor_homes (user_id, home_id, name, sort_order) VALUES (?, ?, ?, ?)");
      insert_home.bind(1, user_id).bind(2, home.home_id).bind(3, home.name).bind(4, std::int64_t{home_order++});
      insert_home.run();
      for (const SensorDevice& device : home.devices) {
        Statement insert_device = session->prepare(
            "INSERT INTO sensor_devices (user_id, did, home_id, name, battery, sort_order)"
            " VALUES (?, ?, ?, ?, ?, ?)");
        // The home id is taken from the enclosing home, not from device.home_id, so the stored
        // link follows the nesting. The alias is left out of the insert and starts as NULL.
        insert_device.bind(1, user_id).bind(2, device.did).bind(3, home.home_id).bind(4, device.name);
        bind_optional(insert_device, 5, device.battery);
        // Homes are numbered by a counter, but devices keep their own index, which spans the whole
        // account.
        insert_device.bind(6, std::int64_t{device.index});
        insert_device.run();
      }
    }
  });
}

void SensorStore::set_auth(const std::string& user_id, const std::string& status, const std::string& last_error) {
  auto session = db_.lock();
  Statement update = session->prepare("UPDATE sensor_accounts SET auth_status = ?, last_error = ? WHERE user_id = ?");
  update.bind(1, status).bind(2, last_error).bind(3, user_id).run();
}

// Loads homes and devices with two queries in one session and joins them in memory, so a home
// without devices still appears, with an empty list.
std::vector<SensorHome> SensorStore::homes(const std::string& user_id) {
  auto session = db_.read();
  std::vector<SensorHome> homes;
  Statement home_query =
      session->prepare("SELECT home_id, name FROM sensor_homes WHERE user_id = ? ORDER BY sort_order");
  home_query.bind(1, user_id);
  while (home_query.step()) homes.push_back({home_query.column_text(0), home_query.column_text(1), {}});
  Statement device_query = session->prepare(std::string("SELECT ") + kDeviceColumns +
                                            " FROM sensor_devices WHERE user_id = ? ORDER BY sort_order");
  device_query.bind(1, user_id);
  // Devices arrive in account order and are appended, so each home's list keeps that order. A
  // device whose home_id matches no home is left out here, though device() still finds it.
  while (device_query.step()) {
    SensorDevice device = read_device(device_query);
    for (SensorHome& home : homes) {
      if (home.home_id == device.home_id) home.devices.push_back(device);
    }
  }
  return homes;
}

std::optional<SensorDevice> SensorStore::device(const std::string& user_id, const std::string& did) {
  auto session = db_.read();
  Statement query =
      session->prepare(std::string("SELECT ") + kDeviceColumns + " FROM sensor_devices WHERE user_id = ? AND did = ?");
  query.bind(1, user_id).bind(2, did);
  if (!query.step()) return std::nullopt;
  return read_device(query);
}

void SensorStore::set_alias(const std::string& user_id, const std::string& did,
                            const std::optional<std::string>& alias) {
  auto session = db_.lock();
  Statement update = session->prepare("UPDATE sensor_devices SET alias = ? WHERE user_id = ? AND did = ?");
  update.bind(1, alias).bind(2, user_id).bind(3, did).run();
}

// The samples and the mark are written together, so the mark cannot move past hours whose samples
// were not saved. An empty list still moves it, which is how hours in which every device was
// silent count as sampled.
void SensorStore::add_samples(const std::string& user_id, const std::vector<SensorSample>& samples,
                              std::int64_t sampled_until_ms) {
  auto session = db_.lock();
  session->transaction([&] {
    for (const SensorSample& sample : samples) {
      // Sampling an hour again keeps the first stored row, even if the new values differ.
      Statement row = session->prepare(
          "INSERT OR IGNORE INTO sensor_samples (user_id, did, hour, temperature_deci, humidity_deci)"
          " VALUES (?, ?, ?, ?, ?)");
      row.bind(1, user_id).bind(2, sample.did).bind(3, sample.hour_ms);
      bind_optional(row, 4, sample.temperature_deci);
      bind_optional(row, 5, sample.humidity_deci);
      row.run();
    }
    // MAX keeps the mark from moving back: with the mark at hour 500, a call that ends at hour 480
    // leaves it at 500.
    Statement mark =
        session->prepare("UPDATE sensor_accounts SET sampled_until = MAX(sampled_until, ?) WHERE user_id = ?");
    mark.bind(1, sampled_until_ms).bind(2, user_id).run();
  });
}

// The upper bound is exclusive, so adjacent ranges can share a boundary without returning its
// sample twice. Silent hours have no row and show up as gaps, not as empty samples.
std::vector<SensorSample> SensorStore::samples(const std::string& user_id, const std::string& did, std::int64_t from_ms,
                                               std::int64_t to_ms) {
  auto session = db_.read();
  Statement query = session->prepare(
      "SELECT hour, temperature_deci, humidity_deci FROM sensor_samples"
      " WHERE user_id = ? AND did = ? AND hour >= ? AND hour < ? ORDER BY hour");
  query.bind(1, user_id).bind(2, did).bind(3, from_ms).bind(4, to_ms);
  std::vector<SensorSample> samples;
  while (query.step()) samples.push_back(read_sample(query, did));
  return samples;
}

// The newest stored hour may lie well in the past when the device has been silent, so callers that
// care about age must check hour_ms.
std::optional<SensorSample> SensorStore::latest(const std::string& user_id, const std::string& did) {
  auto session = db_.read();
  Statement query = session->prepare(
      "SELECT hour, temperature_deci, humidity_deci FROM sensor_samples"
      " WHERE user_id = ? AND did = ? ORDER BY hour DESC LIMIT 1");
  query.bind(1, user_id).bind(2, did);
  if (!query.step()) return std::nullopt;
  return read_sample(query, did);
}

// MIN over no rows still yields one row holding NULL, so the null check, not step(), is what
// detects a device without samples.
std::optional<std::int64_t> SensorStore::first_hour(const std::string& user_id, const std::string& did) {
  auto session = db_.read();
  Statement query = session->prepare("SELECT MIN(hour) FROM sensor_samples WHERE user_id = ? AND did = ?");
  query.bind(1, user_id).bind(2, did);
  if (!query.step() || query.is_null(0)) return std::nullopt;
  return query.column_int(0);
}

}  // namespace tessel::backend::monitor
