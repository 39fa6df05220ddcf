// Signing in and out, and the check every protected route starts with:
//
//   const User user = auth.require_user(req);   // answers 401 when signed out
#pragma once

#include "backend/server/http_message.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/auth/password_hasher.h"
#include "backend/auth/sign_in_throttle.h"
#include "backend/auth/token_store.h"
#include "backend/auth/user_store.h"

namespace tessel::backend {

inline constexpr const char* kMessageWrongCredentials = "邮箱或密码错误";

struct SignIn {
  std::string token;
  User user;
  TimePoint expires_at;
};

// A request's signed-in user and the session its token belongs to.
struct SignedInRequest {
  User user;
  std::string session_id;
};

// The token of an "Authorization: <scheme> <token>" header (the scheme in
// any case), if any.
std::optional<std::string> authorization_token(const Request& req, std::string_view scheme);

// The token of an "Authorization: Bearer <token>" header, if any.
std::optional<std::string> bearer_token(const Request& req);

// "登录失败次数过多，请 N 分钟后再试" (seconds below a minute).
std::string too_many_sign_ins_message(std::chrono::seconds wait);

class Authenticator {
 public:
  Authenticator(UserStore& users, TokenStore& tokens, const PasswordHasher& hasher, const Clock& clock,
                SignInLimits limits)
      : users_(users), tokens_(tokens), hasher_(hasher), throttle_(limits, clock) {}

  // Throws ApiError unauthorized (kMessageWrongCredentials) for an unknown
  // e-mail or a wrong password, taking the same time for both, and
  // too_many_requests once the e-mail or the client `address` has used up
  // its failed attempts (then without checking the password).
  SignIn sign_in(std::string_view email, std::string_view password, bool remember, const std::string& address);

  // The signed-in user of the request; throws ApiError unauthorized
  // (kMessageNotSignedIn), which the server answers as 401.
  User require_user(const Request& req);
  SignedInRequest require_session(const Request& req);

  // Whether a session is still signed in.
  bool is_session_active(std::string_view session_id) { return tokens_.is_active(session_id); }

  // Revokes the request's token, if it has one, and tells the sign-out
  // listeners whose it was. Idempotent.
  void sign_out(const Request& req);

  // Called with the user's id after each sign-out, e.g. to end what the
  // session had open. Register before serving.
  void on_sign_out(std::function<void(const std::string& user_id)> listener);

 private:
  UserStore& users_;
  TokenStore& tokens_;
  const PasswordHasher& hasher_;
  SignInThrottle throttle_;
  std::vector<std::function<void(const std::string&)>> sign_out_listeners_;
};

}  // namespace tessel::backend
