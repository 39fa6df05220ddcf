// Signing in and out, and the check every protected route starts with:
//
//   const User user = auth.require_user(req);   // answers 401 when signed out
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "backend/auth/password_hasher.h"
#include "backend/auth/token_store.h"
#include "backend/auth/user_store.h"

namespace tessel::backend {

inline constexpr const char* kMessageWrongCredentials = "邮箱或密码错误";

struct SignIn {
  std::string token;
  User user;
  TimePoint expires_at;
};

// The token of an "Authorization: <scheme> <token>" header (the scheme in
// any case), if any.
std::optional<std::string> authorization_token(const httplib::Request& req, std::string_view scheme);

// The token of an "Authorization: Bearer <token>" header, if any.
std::optional<std::string> bearer_token(const httplib::Request& req);

class Authenticator {
 public:
  Authenticator(UserStore& users, TokenStore& tokens, const PasswordHasher& hasher)
      : users_(users), tokens_(tokens), hasher_(hasher) {}

  // Throws ApiError unauthorized (kMessageWrongCredentials) for an unknown
  // e-mail or a wrong password, taking the same time for both.
  SignIn sign_in(std::string_view email, std::string_view password, bool remember);

  // The signed-in user of the request; throws ApiError unauthorized
  // (kMessageNotSignedIn), which the server answers as 401.
  User require_user(const httplib::Request& req);

  // Revokes the request's token, if it has one. Idempotent.
  void sign_out(const httplib::Request& req);

 private:
  UserStore& users_;
  TokenStore& tokens_;
  const PasswordHasher& hasher_;
};

}  // namespace tessel::backend
