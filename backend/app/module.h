// One area of the backend (accounts, check-ins, sync, updates, …). The
// backend applies every module's migrations in module order, then seeds, then
// registers routes; a module keeps its tables, rules and routes to itself.
#pragma once

#include <vector>

#include "backend/server/http_server.h"
#include "backend/store/migrations.h"

namespace tessel::backend {

class Module {
 public:
  virtual ~Module() = default;

  // Appended to, never reordered or edited once shipped.
  virtual std::vector<Migration> migrations() const { return {}; }

  // Runs on every start after all migrations; must be idempotent (seed
  // only what is missing).
  virtual void seed() {}

  virtual void register_routes(HttpServer& server) = 0;

  // Background work (samplers, timers): started just before the server
  // listens, stopped after it has stopped. stop() may run without start().
  virtual void start() {}
  virtual void stop() {}
};

}  // namespace tessel::backend
