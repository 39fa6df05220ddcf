/*
 * Issues, looks up and deletes sign-in tokens in the auth_tokens table, where a row is found by
 * its token's digest. A raw token passes the shape test and is digested before a lookup or
 * revocation, while a session id already is that digest and goes straight into the query. Lookups
 * use a read session; inserts and deletes take the lock. Expiry is judged against the clock at
 * each lookup, so a row left in the table does not keep a session alive.
 */
#include "backend/auth/token_store.h"

#include <sodium.h>

#include <algorithm>

#include "backend/util/random.h"

namespace tessel::backend {

namespace {

constexpr std::size_t kTokenBytes = 32;

// The digest has no salt because rows are looked up by it: one token must always give the same
// text. A fast hash is enough for 32 random bytes, unlike for a password.
std::string token_digest(std::string_view token) {
  require_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  // Two digits for each byte and a closing zero: 32 * 2 + 1 = 65.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace

bool is_well_formed_token(std::string_view token) {
  // Uppercase digits are refused, as they would give a different digest and match no row.
  return token.size() == kTokenBytes * 2 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string session_id_of(std::string_view token) { return token_digest(token); }

IssuedToken TokenStore::issue(std::string_view user_id, bool remember) {
  const std::string token = random_hex(kTokenBytes);
  // One clock reading serves both columns, so they differ by exactly the lifetime.
  const TimePoint now = clock_.now();
  const TimePoint expires_at = now + (remember ? kRememberedTokenLifetime : kTokenLifetime);
  auto session = db_.lock();
  session->prepare("INSERT INTO auth_tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
      .bind(1, token_digest(token))
      .bind(2, user_id)
      .bind(3, to_unix_ms(now))
      .bind(4, to_unix_ms(expires_at))
      .run();
  return {token, expires_at};
}

std::optional<std::string> TokenStore::user_id_for(std::string_view token) {
  if (!is_well_formed_token(token)) return std::nullopt;
  return user_id_for_session(token_digest(token));
}

std::optional<std::string> TokenStore::user_id_for_session(std::string_view session_id) {
  // The values are copied out so that the statement and the read session are released before the
  // lock is taken for the delete.
  std::string user_id;
  std::int64_t expires_at_ms = 0;
  {
    // Every signed-in request asks: a reader, so it never waits for writes.
    auto session = db_.read();
    Statement query = session->prepare("SELECT user_id, expires_at FROM auth_tokens WHERE token_hash = ?");
    query.bind(1, session_id);
    if (!query.step()) return std::nullopt;
    user_id = query.column_text(0);
    expires_at_ms = query.column_int(1);
  }
  // A token is valid strictly before its expiry and expired in that very millisecond. is_active
  // and remove_expired draw the same boundary.
  if (to_unix_ms(clock_.now()) < expires_at_ms) return user_id;
  auto session = db_.lock();
  session->prepare("DELETE FROM auth_tokens WHERE token_hash = ?").bind(1, session_id).run();
  return std::nullopt;
}

bool TokenStore::is_active(std::string_view session_id) {
  // Only reads: an expired row gives false here but is not deleted.
  auto session = db_.read();
  Statement query = session->prepare("SELECT 1 FROM auth_tokens WHERE token_hash = ? AND expires_at > ?");
  query.bind(1, session_id).bind(2, to_unix_ms(clock_.now()));
  return query.step();
}

void TokenStore::revoke(std::string_view token) {
  if (!is_well_formed_token(token)) return;
  auto session = db_.lock();
  session->prepare("DELETE FROM auth_tokens WHERE token_hash = ?").bind(1, token_digest(token)).run();
}

int TokenStore::revoke_all(std::string_view user_id) {
  auto session = db_.lock();
  session->prepare("DELETE FROM auth_tokens WHERE user_id = ?").bind(1, user_id).run();
  // Read while the session is still held, so another write cannot change the count first.
  return session->changes();
}

int TokenStore::remove_expired() {
  auto session = db_.lock();
  session->prepare("DELETE FROM auth_tokens WHERE expires_at <= ?").bind(1, to_unix_ms(clock_.now())).run();
  return session->changes();
}

}  // namespace tessel::backend
