/*
 * Creates the modules in one fixed order, which App then follows for migrations, seeding, routes,
 * starting and stopping. A new module belongs after those whose tables it refers to. The objects
 * behind the `services` references must outlive the modules.
 */
#include "backend/app/modules.h"

#include "backend/auth/auth_module.h"
#include "backend/checkin/checkin_module.h"
#include "backend/economic/economic_module.h"
#include "backend/monitor/monitor_module.h"
#include "backend/ota/ota_module.h"
#include "backend/powersync/powersync_module.h"

namespace tessel::backend {

std::vector<std::unique_ptr<Module>> make_modules(Services& services, const AppOptions& options) {
  std::vector<std::unique_ptr<Module>> modules;
  // Accounts first: other areas' tables refer to users.
  modules.push_back(
      std::make_unique<AuthModule>(services.auth, services.users, services.hasher, options.default_account));
  // This constructor gets the whole struct, which is a local variable of App's constructor: the
  // references inside it stay valid afterwards, the struct itself does not.
  modules.push_back(std::make_unique<PowersyncModule>(services, options.auto_archive_interval));
  modules.push_back(std::make_unique<checkin::CheckinModule>(services.db, services.clock, services.auth));
  modules.push_back(std::make_unique<economic::EconomicModule>(services.db, services.clock, services.auth));
  modules.push_back(std::make_unique<OtaModule>(services.db, options.data_dir));
  modules.push_back(std::make_unique<monitor::MonitorModule>(services.db, services.clock, services.auth,
                                                             options.data_dir, options.monitor));
  return modules;
}

}  // namespace tessel::backend
