/*
 * Signs users in, finds the user behind a request's bearer token, and signs them out. Sign-in runs
 * in a fixed order: throttle, credential lookup, password check, token issue; a refusal at any
 * step leaves as an ApiError. Later requests are resolved from header to token, token to session
 * id, session id to user id, and user id to user. Signing out deletes the token first and calls
 * the registered listeners afterwards.
 */
#include "backend/auth/authenticator.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "backend/server/api_error.h"

namespace tessel::backend {

namespace {

// Addresses differing only in case are the same account (the store matches
// them case-insensitively).
std::string account_key(std::string_view email) {
  std::string key = trim_email(email);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

}  // namespace

std::optional<std::string> authorization_token(const Request& req, std::string_view scheme) {
  if (!req.has_header("Authorization")) return std::nullopt;
  const std::string value = req.get_header_value("Authorization");
  // The size test must come first: it guarantees a byte at value[scheme.size()] and at least one
  // after it. For "Bearer", a value of 7 bytes or fewer is refused.
  if (value.size() <= scheme.size() + 1 || strncasecmp(value.c_str(), scheme.data(), scheme.size()) != 0 ||
      value[scheme.size()] != ' ') {
    return std::nullopt;
  }
  // Extra spaces around the token are dropped, so "Bearer   abc " gives "abc"; nothing but spaces
  // counts as no token.
  std::string_view token(value);
  token.remove_prefix(scheme.size() + 1);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::optional<std::string> bearer_token(const Request& req) { return authorization_token(req, "Bearer"); }

std::string too_many_sign_ins_message(std::chrono::seconds wait) {
  const long long seconds = wait.count();
  // Minutes are rounded up so that waiting the time shown is enough: 59 stays in seconds, 60 gives
  // 1 minute, 61 gives 2.
  const std::string when =
      seconds < 60 ? std::to_string(seconds) + " 秒" : std::to_string((seconds + 59) / 60) + " 分钟";
  return "登录失败次数过多，请 " + when + "后再试";
}

SignIn Authenticator::sign_in(std::string_view email, std::string_view password, bool remember,
                              const std::string& address) {
  const std::string account = account_key(email);
  // The attempt is counted as a failure here and taken back only by succeeded below. Anything
  // thrown in between, even a database error, leaves it counted.
  if (const auto wait = throttle_.begin(account, address)) {
    throw ApiError::too_many_requests(too_many_sign_ins_message(*wait), *wait);
  }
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
  throttle_.succeeded(account, address);
  // Clears expired tokens of all users. A token that is never presented again would not be deleted
  // by a lookup.
  tokens_.remove_expired();
  IssuedToken issued = tokens_.issue(credentials->user.id, remember);
  return SignIn{std::move(issued.token), credentials->user, issued.expires_at};
}

SignedInRequest Authenticator::require_session(const Request& req) {
  const std::optional<std::string> token = bearer_token(req);
  // The shape test spares malformed tokens the digest and the query.
  if (!token || !is_well_formed_token(*token)) throw ApiError::unauthorized();
  std::string session_id = session_id_of(*token);
  const std::optional<std::string> user_id = tokens_.user_id_for_session(session_id);
  if (!user_id) throw ApiError::unauthorized();
  std::optional<User> user = users_.find_by_id(*user_id);
  // A live token whose user row is gone counts as signed out.
  if (!user) throw ApiError::unauthorized();
  return {std::move(*user), std::move(session_id)};
}

User Authenticator::require_user(const Request& req) { return require_session(req).user; }

void Authenticator::sign_out(const Request& req) {
  const std::optional<std::string> token = bearer_token(req);
  if (!token) return;
  // The user id has to be read before revoke, which deletes the row holding it.
  const std::optional<std::string> user_id = tokens_.user_id_for(*token);
  tokens_.revoke(*token);
  // An unknown, expired or already revoked token reaches no listener, so repeating a sign-out
  // notifies nobody twice.
  if (!user_id) return;
  for (const auto& listener : sign_out_listeners_) listener(*user_id);
}

void Authenticator::on_sign_out(std::function<void(const std::string& user_id)> listener) {
  sign_out_listeners_.push_back(std::move(listener));
}

}  // namespace tessel::backend
