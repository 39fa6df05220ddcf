// Monitoring: the servers (this machine sampled from /proc, and a simulated
// second server that stopped reporting) under /api/servers, and the
// simulated home-sensor account with its QR re-authorisation under
// /api/mihome.
#pragma once

#include <filesystem>

#include "backend/app/module.h"
#include "backend/auth/authenticator.h"
#include "backend/monitor/machine_sampler.h"
#include "backend/monitor/monitor_options.h"
#include "backend/monitor/reauth_flow.h"
#include "backend/monitor/sampling_loop.h"
#include "backend/monitor/sensor_routes.h"
#include "backend/monitor/sensor_service.h"
#include "backend/monitor/sensor_store.h"
#include "backend/monitor/server_routes.h"
#include "backend/monitor/server_store.h"

namespace tessel::backend::monitor {

class MonitorModule final : public Module {
 public:
  MonitorModule(Database& db, const Clock& clock, Authenticator& auth, const std::filesystem::path& data_dir,
                const MonitorOptions& options);

  std::vector<Migration> migrations() const override;
  void seed() override;
  void register_routes(HttpServer& server) override;
  void start() override;
  void stop() override;

 private:
  const Clock& clock_;
  ServerStore servers_;
  MachineSampler sampler_;
  SamplingLoop loop_;
  ServerRoutes server_routes_;
  SensorStore sensor_store_;
  SensorService sensors_;
  ReauthFlows flows_;
  SensorRoutes sensor_routes_;
  std::string local_uuid_;
};

}  // namespace tessel::backend::monitor
