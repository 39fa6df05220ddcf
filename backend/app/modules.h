// The list of the backend's areas, in the order their migrations apply.
#pragma once

#include <memory>
#include <vector>

#include "backend/app/app_options.h"
#include "backend/app/module.h"
#include "backend/auth/authenticator.h"
#include "backend/store/database.h"

namespace tessel::backend {

// What modules may use. Protected routes call auth.require_user(req).
struct Services {
  Database& db;
  const Clock& clock;
  Authenticator& auth;
  UserStore& users;
  const PasswordHasher& hasher;
};

std::vector<std::unique_ptr<Module>> make_modules(Services& services, const AppOptions& options);

}  // namespace tessel::backend
