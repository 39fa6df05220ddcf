#include "backend/auth/authenticator.h"

#include <strings.h>

#include "backend/server/api_error.h"

namespace tessel::backend {

std::optional<std::string> authorization_token(const httplib::Request& req, std::string_view scheme) {
  if (!req.has_header("Authorization")) return std::nullopt;
  const std::string value = req.get_header_value("Authorization");
  if (value.size() <= scheme.size() + 1 || strncasecmp(value.c_str(), scheme.data(), scheme.size()) != 0 ||
      value[scheme.size()] != ' ') {
    return std::nullopt;
  }
  std::string_view token(value);
  token.remove_prefix(scheme.size() + 1);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::optional<std::string> bearer_token(const httplib::Request& req) { return authorization_token(req, "Bearer"); }

SignIn Authenticator::sign_in(std::string_view email, std::string_view password, bool remember) {
  // The database is not locked while hashing: lookups and token writes are
  // separate short steps around it.
  const std::optional<StoredCredentials> credentials = users_.find_by_email(email);
  if (!credentials) {
    hasher_.verify_nothing(password);
    throw ApiError::unauthorized(kMessageWrongCredentials);
  }
  if (!hasher_.verify(credentials->password_hash, password)) {
    throw ApiError::unauthorized(kMessageWrongCredentials);
  }
  tokens_.remove_expired();
  IssuedToken issued = tokens_.issue(credentials->user.id, remember);
  return SignIn{std::move(issued.token), credentials->user, issued.expires_at};
}

User Authenticator::require_user(const httplib::Request& req) {
  const std::optional<std::string> token = bearer_token(req);
  if (!token) throw ApiError::unauthorized();
  const std::optional<std::string> user_id = tokens_.user_id_for(*token);
  if (!user_id) throw ApiError::unauthorized();
  std::optional<User> user = users_.find_by_id(*user_id);
  if (!user) throw ApiError::unauthorized();
  return std::move(*user);
}

void Authenticator::sign_out(const httplib::Request& req) {
  if (const std::optional<std::string> token = bearer_token(req)) tokens_.revoke(*token);
}

}  // namespace tessel::backend
