/*
 * Issues and checks signed sync tokens with one key held in memory. load_key() has to run first:
 * until then issue() throws and verify() refuses everything. issue() encodes the payload and
 * computes the MAC over the encoded text; verify() checks the MAC over that same text before it
 * decodes anything, then reads the fields and compares the expiry with the clock. verify() does
 * not look up whether the session is still signed in; it returns the session id so the caller can.
 */
#include "backend/powersync/sync_tokens.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "backend/util/random.h"

namespace tessel::backend {

namespace {

constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string to_base64url(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kBase64Variant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kBase64Variant);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::optional<std::string> from_base64url(std::string_view text) {
  // Base64 yields at most three bytes for four characters, so the text's own length is always room
  // enough.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  // With neither an ignore list nor an end pointer, libsodium fails on any character outside the
  // alphabet instead of stopping there.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, kBase64Variant) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// libsodium reads a fixed number of key bytes whatever the view's length, so the key must have
// exactly crypto_auth_hmacsha256_KEYBYTES; load_key() accepts no other size.
std::string mac_of(std::string_view key, std::string_view message) {
  std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(mac.data()),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(key.data()));
  return mac;
}

std::int64_t unix_seconds(TimePoint time) { return to_unix_ms(time) / 1000; }

}  // namespace

void SyncTokens::load_key() {
  require_sodium();
  auto session = db_.lock();
  session->transaction([&] {
    Statement existing = session->prepare("SELECT key_hex FROM ps_signing_key WHERE id = 1");
    std::string hex;
    if (existing.step()) {
      hex = existing.column_text(0);
    } else {
      // Created once and then reused, so tokens stay valid across a restart.
      hex = random_hex(crypto_auth_hmacsha256_KEYBYTES);
      Statement insert = session->prepare("INSERT INTO ps_signing_key (id, key_hex) VALUES (1, ?)");
      insert.bind(1, hex).run();
    }
    std::string key(crypto_auth_hmacsha256_KEYBYTES, '\0');
    std::size_t length = 0;
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex.data(), hex.size(), nullptr,
                       &length, nullptr) != 0 ||
        length != key.size()) {
      throw std::runtime_error("the stored sync signing key is damaged");
    }
    key_ = std::move(key);
  });
}

IssuedSyncToken SyncTokens::issue(std::string_view user_id, std::string_view session_id) const {
  if (key_.empty()) throw std::logic_error("sync signing key not loaded");
  const TimePoint now = clock_.now();
  const TimePoint expires_at = now + kSyncTokenLifetime;
  const nlohmann::json payload{{"sub", std::string(user_id)},
                               {"sid", std::string(session_id)},
                               {"iat", unix_seconds(now)},
                               {"exp", unix_seconds(expires_at)}};
  const std::string encoded = to_base64url(payload.dump());
  // The returned expiry is rebuilt from the whole seconds that were signed, so it equals what
  // verify() will read: 600750 ms becomes 600000 ms in both.
  return {encoded + "." + to_base64url(mac_of(key_, encoded)), from_unix_ms(unix_seconds(expires_at) * 1000)};
}

std::optional<SyncIdentity> SyncTokens::verify(std::string_view token) const {
  if (key_.empty() || token.empty() || token.size() > kMaxSyncTokenBytes) return std::nullopt;
  const auto dot = token.find('.');
  // Exactly one dot is allowed, so the split into payload and MAC has a single reading.
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view encoded = token.substr(0, dot);
  const std::optional<std::string> mac = from_base64url(token.substr(dot + 1));
  // The check below reads a full MAC from this buffer, so a shorter one has to be turned away
  // first.
  if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  // libsodium compares in constant time, so the duration does not tell how many bytes matched.
  if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                                    reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(),
                                    reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
    return std::nullopt;
  }
  const std::optional<std::string> payload_text = from_base64url(encoded);
  if (!payload_text) return std::nullopt;
  // With exceptions turned off, bad JSON gives a discarded value, which the object test then
  // refuses.
  const nlohmann::json payload = nlohmann::json::parse(*payload_text, nullptr, false);
  if (!payload.is_object()) return std::nullopt;
  const auto sub = payload.find("sub");
  const auto sid = payload.find("sid");
  const auto exp = payload.find("exp");
  if (sub == payload.end() || !sub->is_string() || sub->get_ref<const std::string&>().empty()) return std::nullopt;
  if (sid == payload.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) return std::nullopt;
  if (exp == payload.end() || !exp->is_number_integer()) return std::nullopt;
  const TimePoint expires_at = from_unix_ms(exp->get<std::int64_t>() * 1000);
  // A token is already expired at the very instant of its expiry.
  if (clock_.now() >= expires_at) return std::nullopt;
  return SyncIdentity{sub->get<std::string>(), sid->get<std::string>(), expires_at};
}

}  // namespace tessel::backend
