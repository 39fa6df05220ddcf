/*
 * Assembles the monitoring area: stores, sampler, sampling loop, sensor service and routes, all on
 * one database and clock. The migrations must have run before seed touches the tables, and seed
 * must run before start, because it sets the local server's id that the loop is started with.
 */
#include "backend/monitor/monitor_module.h"

#include <unistd.h>

#include "backend/monitor/simulated_server.h"
#include "backend/util/log.h"

namespace tessel::backend::monitor {

namespace {

// The buffer starts zeroed and its last byte is never offered to gethostname, so a truncated name
// still ends in a null. A failure or an empty name gives "本机".
std::string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "本机";
  return name;
}

}  // namespace

// The parts keep references to one another, and the callback given to `flows_` captures `this` to
// reach `sensors_`, so the module must stay at one address.
MonitorModule::MonitorModule(Database& db, const Clock& clock, Authenticator& auth,
                             const std::filesystem::path& data_dir, const MonitorOptions& options)
    : clock_(clock),
      servers_(db),
      sampler_(options.proc, data_dir),
      loop_(servers_, sampler_, clock, options.sample_interval),
      server_routes_(auth, servers_, clock, options.sample_interval),
      sensor_store_(db),
      sensors_(sensor_store_, clock),
      flows_(clock, [this](const std::string& user_id) { sensors_.renew(user_id); }),
      sensor_routes_(auth, sensors_, flows_, options.test_controls) {}

std::vector<Migration> MonitorModule::migrations() const {
  std::vector<Migration> all = server_migrations();
  for (Migration& migration : sensor_migrations()) all.push_back(std::move(migration));
  return all;
}

void MonitorModule::seed() {
  local_uuid_ = servers_.ensure(ServerKind::local, host_name()).uuid;
  const Server simulated = servers_.ensure(ServerKind::simulated, kSimulatedServerName);
  // The simulated server's day is rebuilt whenever it has slid out of the
  // 24-hour window, so it always shows an outage and a recent silence.
  const TimePoint now = clock_.now();
  // One sample inside the window is enough to skip seeding, so a quick restart does not add the
  // history twice.
  if (servers_.since(simulated.uuid, to_unix_ms(now) - kHistoryWindowMs).empty()) {
    servers_.add_all(simulated.uuid, simulated_server_history(now));
    log_line("[monitor]", "seeded the simulated server's last 24 hours");
  }
}

void MonitorModule::register_routes(HttpServer& server) {
  server_routes_.register_on(server);
  sensor_routes_.register_on(server);
}

void MonitorModule::start() { loop_.start(local_uuid_); }

void MonitorModule::stop() { loop_.stop(); }

}  // namespace tessel::backend::monitor
