/*
 * Builds the backend from its options, then starts and stops it. The constructor works in
 * dependency order: data folder, database, stores and authenticator, server, and then the modules,
 * which receive references to those objects. It then makes separate passes over the modules for
 * migrations, seeding and routes, so start() only has to launch background work and listen. An
 * exception at any step leaves the constructor with nothing listening yet.
 */
#include "backend/app/app.h"

#include <stdexcept>
#include <system_error>

#include "backend/app/modules.h"
#include "backend/util/log.h"
#include "backend/util/random.h"

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

void prepare_data_folder(const fs::path& folder) {
  if (folder.empty()) throw std::invalid_argument("no data folder given");
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    throw std::runtime_error("cannot create the data folder " + folder.string() + ": " + error.message());
  }
}

}  // namespace

App::App(AppOptions options) : options_(std::move(options)) {
  clock_ = options_.clock ? options_.clock : std::make_shared<SystemClock>();
  require_sodium();
  // The UI folder is checked first: a wrong --ui should not touch any data.
  std::shared_ptr<const StaticSite> site;
  if (options_.ui_dir) site = std::make_shared<StaticSite>(*options_.ui_dir);

  prepare_data_folder(options_.data_dir);
  db_ = std::make_unique<Database>(options_.data_dir / kDatabaseFileName);
  hasher_ = std::make_unique<PasswordHasher>(options_.password_cost);
  users_ = std::make_unique<UserStore>(*db_, *clock_);
  tokens_ = std::make_unique<TokenStore>(*db_, *clock_);
  auth_ = std::make_unique<Authenticator>(*users_, *tokens_, *hasher_, *clock_, options_.limits.sign_in);
  server_ = std::make_unique<HttpServer>(options_.limits);

  Services services{*db_, *clock_, *auth_, *users_, *hasher_};
  modules_ = make_modules(services, options_);

  // The migrations of all modules are gathered into one list before any is applied. No module
  // seeds until every table exists, so a seed may rely on tables of another module.
  std::vector<Migration> migrations;
  for (const auto& module : modules_) {
    for (Migration& migration : module->migrations()) migrations.push_back(std::move(migration));
  }
  for (const std::string& id : apply_migrations(*db_, migrations, *clock_)) {
    log_line("[backend]", "applied migration " + id);
  }
  for (const auto& module : modules_) module->seed();
  for (const auto& module : modules_) module->register_routes(*server_);

  if (site) {
    server_->serve_ui(site);
    log_line("[backend]", "serving the UI from " + site->root().string());
  }
}

App::~App() { stop(); }

int App::start() {
  for (const auto& module : modules_) module->start();
  return server_->start(options_.host, options_.port);
}

void App::stop() {
  // The server stops before the modules, so no request reaches a module whose background work has
  // already ended.
  server_->stop();
  for (const auto& module : modules_) module->stop();
}

}  // namespace tessel::backend
