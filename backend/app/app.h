// The whole backend in one object: data folder and database, migrations,
// seeding, modules and the HTTP server. main() and the tests both use it.
#pragma once

#include <memory>
#include <vector>

#include "backend/app/app_options.h"
#include "backend/app/module.h"
#include "backend/auth/authenticator.h"
#include "backend/server/http_server.h"
#include "backend/store/database.h"

namespace tessel::backend {

class App {
 public:
  // Prepares everything short of listening. Throws std::exception with a
  // readable message when the data folder, the database, a migration or the
  // UI folder is unusable.
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Listens and serves on background threads; returns the bound port.
  int start();
  // Stops serving and waits for the serving thread. Safe to call twice.
  void stop();

  Database& database() { return *db_; }
  HttpServer& server() { return *server_; }
  const PasswordHasher& password_hasher() const { return *hasher_; }

 private:
  AppOptions options_;
  std::shared_ptr<const Clock> clock_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<PasswordHasher> hasher_;
  std::unique_ptr<UserStore> users_;
  std::unique_ptr<TokenStore> tokens_;
  std::unique_ptr<Authenticator> auth_;
  // After the services: destroyed first, so no request outlives them.
  std::unique_ptr<HttpServer> server_;
  std::vector<std::unique_ptr<Module>> modules_;
};

}  // namespace tessel::backend
