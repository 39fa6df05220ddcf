// Accounts: the users and tokens tables, the default account, and
// POST /api/auth/login, GET /api/auth/me, POST /api/auth/logout.
#pragma once

#include <optional>
#include <string>

#include "backend/app/module.h"
#include "backend/auth/authenticator.h"

namespace tessel::backend {

// The account seeded into an empty database. Its values come from the
// command line or the environment (development values: config/dev.env).
struct DefaultAccount {
  std::string email;
  std::string password;
};

inline constexpr const char* kDefaultAccountName = "管理员";

// The accounts and tokens tables, for tools that work on the database
// without the whole backend.
std::vector<Migration> auth_migrations();

class AuthModule final : public Module {
 public:
  AuthModule(Authenticator& auth, UserStore& users, const PasswordHasher& hasher,
             std::optional<DefaultAccount> default_account)
      : auth_(auth), users_(users), hasher_(hasher), default_account_(std::move(default_account)) {}

  std::vector<Migration> migrations() const override;
  void seed() override;
  void register_routes(HttpServer& server) override;

 private:
  Authenticator& auth_;
  UserStore& users_;
  const PasswordHasher& hasher_;
  std::optional<DefaultAccount> default_account_;
};

}  // namespace tessel::backend
