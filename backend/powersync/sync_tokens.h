// Sync tokens: short-lived, naming the user and the sign-in session they
// were issued under, signed with HMAC-SHA-256 under a random key kept in the
// database. The sync service checks one on every call (the session must
// still be signed in); the client treats it as opaque.
//
//   token = base64url(payload JSON {"sub","sid","iat","exp"}) "." base64url(MAC)
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

inline constexpr std::chrono::minutes kSyncTokenLifetime{10};
// Longer texts are refused before any work.
inline constexpr std::size_t kMaxSyncTokenBytes = 1024;

struct SyncIdentity {
  std::string user_id;
  std::string session_id;
  TimePoint expires_at;
};

struct IssuedSyncToken {
  std::string token;
  TimePoint expires_at;
};

class SyncTokens {
 public:
  SyncTokens(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Loads the signing key, creating it on first use. Call before issuing.
  void load_key();

  IssuedSyncToken issue(std::string_view user_id, std::string_view session_id) const;
  // Nothing for a malformed, forged or expired token.
  std::optional<SyncIdentity> verify(std::string_view token) const;

 private:
  Database& db_;
  const Clock& clock_;
  std::string key_;  // raw bytes
};

}  // namespace tessel::backend
