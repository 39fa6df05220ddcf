// GET /api/checkin/export: everything the signed-in user keeps in the
// check-in module, archived habits and every check included, in one answer
// for the data export of the Me page.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "backend/auth/authenticator.h"
#include "backend/server/http_server.h"
#include "backend/store/database.h"

namespace tessel::backend::checkin {

class ExportRoutes {
 public:
  ExportRoutes(Authenticator& auth, Database& db) : auth_(auth), db_(db) {}

  void register_on(HttpServer& server);

  // {habits: [… with checks], checklists: [… with items]}, oldest first.
  nlohmann::json export_of(const std::string& user_id);

 private:
  Authenticator& auth_;
  Database& db_;
};

}  // namespace tessel::backend::checkin
