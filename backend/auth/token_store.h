// Sign-in tokens. A token is 32 random bytes sent as 64 hex digits; only its
// SHA-256 digest is stored, so a copy of the database signs nobody in.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

inline constexpr std::chrono::hours kRememberedTokenLifetime{24 * 7};
inline constexpr std::chrono::hours kTokenLifetime{24};

struct IssuedToken {
  std::string token;
  TimePoint expires_at;
};

// Whether `token` has the shape of one we issue (64 lowercase hex digits).
bool is_well_formed_token(std::string_view token);

// The stored name of a token's session (its SHA-256 digest in hex). Other
// credentials issued under the session carry it, so they end with it.
std::string session_id_of(std::string_view token);

class TokenStore {
 public:
  TokenStore(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Valid for 7 days when `remember`, else 1 day.
  IssuedToken issue(std::string_view user_id, bool remember);
  // The user the token belongs to while it is valid. An expired token is
  // deleted on sight.
  std::optional<std::string> user_id_for(std::string_view token);
  // The same by the token's session id (session_id_of), for a caller that
  // needs both: the digest is computed once.
  std::optional<std::string> user_id_for_session(std::string_view session_id);
  // Whether the session is still signed in (not revoked, not expired).
  bool is_active(std::string_view session_id);
  // Idempotent.
  void revoke(std::string_view token);
  // Ends every session of the user; returns how many.
  int revoke_all(std::string_view user_id);
  // Deletes every expired token; returns how many.
  int remove_expired();

 private:
  Database& db_;
  const Clock& clock_;
};

}  // namespace tessel::backend
