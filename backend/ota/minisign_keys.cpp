/*
 * Builds and reads Ed25519 key pairs in minisign's text forms. One byte layout serves both
 * directions of the secret key file: the writer and the parser share the offsets and the checksum
 * function, so a layout change has to fit both. The parser decodes the key line, checks the
 * header, verifies the checksum and rebuilds the public key from the seed before it returns a
 * pair.
 */
#include "backend/ota/minisign_keys.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "backend/ota/base64_text.h"
#include "backend/util/random.h"

namespace tessel::backend {

namespace {

constexpr std::uint8_t kAlgorithmEd[2] = {'E', 'd'};
constexpr std::uint8_t kChecksumBlake2b[2] = {'B', '2'};
constexpr std::uint8_t kNoKdf[2] = {0, 0};

// Secret key file layout: signature algorithm, KDF algorithm, checksum
// algorithm, KDF salt, KDF ops limit, KDF memory limit, then the key id,
// the secret key and a BLAKE2b-256 checksum.
constexpr std::size_t kSaltBytes = 32;
// The sums come to 54 for the key id, 62 for the secret key and 126 for the checksum, so a whole
// file decodes to 158 bytes.
constexpr std::size_t kKeyIdOffset = 2 + 2 + 2 + kSaltBytes + 8 + 8;
constexpr std::size_t kSecretKeyOffset = kKeyIdOffset + 8;
constexpr std::size_t kChecksumOffset = kSecretKeyOffset + 64;
constexpr std::size_t kSecretKeyFileBytes = kChecksumOffset + 32;
// 42 bytes divide evenly by three, so the base64 form is exactly 56 characters with no padding.
constexpr std::size_t kPublicKeyBytes = 2 + 8 + 32;

// BLAKE2b-256 over the algorithm, the key id and the secret key.
std::array<std::uint8_t, 32> secret_key_checksum(const MinisignKeyPair& keys) {
  std::array<std::uint8_t, 32> checksum{};
  crypto_generichash_state state;
  // The update order below is part of the file format. Salt, limits and the KDF and checksum
  // markers are not hashed, so the checksum says nothing about them.
  crypto_generichash_init(&state, nullptr, 0, checksum.size());
  crypto_generichash_update(&state, kAlgorithmEd, sizeof kAlgorithmEd);
  crypto_generichash_update(&state, keys.key_id.data(), keys.key_id.size());
  crypto_generichash_update(&state, keys.secret_key.data(), keys.secret_key.size());
  crypto_generichash_final(&state, checksum.data(), checksum.size());
  // The state has absorbed the secret key. Unlike a plain memset, sodium_memzero is not optimised
  // away.
  sodium_memzero(&state, sizeof state);
  return checksum;
}

// The first line that is neither blank nor a comment.
std::string_view key_line(std::string_view text) {
  // The result is a view into `text`, which must outlive it. From "untrusted comment:
  // x\r\nabc\r\n" it is "abc", without the carriage return; it is empty when no line qualifies.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && !line.starts_with("untrusted comment:")) return line;
    start = end + 1;
  }
  return {};
}

}  // namespace

MinisignKeyPair::~MinisignKeyPair() { sodium_memzero(secret_key.data(), secret_key.size()); }

MinisignKeyPair generate_minisign_key_pair() {
  require_sodium();
  MinisignKeyPair keys;
  // The key id is random and not derived from the key, so it has to be stored beside it in both
  // files.
  randombytes_buf(keys.key_id.data(), keys.key_id.size());
  crypto_sign_keypair(keys.public_key.data(), keys.secret_key.data());
  return keys;
}

std::string minisign_public_key_base64(const MinisignKeyPair& keys) {
  std::array<std::uint8_t, kPublicKeyBytes> bytes{};
  std::memcpy(bytes.data(), kAlgorithmEd, 2);
  std::memcpy(bytes.data() + 2, keys.key_id.data(), keys.key_id.size());
  std::memcpy(bytes.data() + 10, keys.public_key.data(), keys.public_key.size());
  return to_base64(bytes.data(), bytes.size());
}

std::string minisign_key_id_text(const MinisignKeyId& key_id) {
  // The id is stored little-endian and shown as a number.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Starts at the last byte: stored bytes 01 02 03 04 05 06 07 08 become "0807060504030201".
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    text.push_back(kDigits[*byte >> 4]);
    text.push_back(kDigits[*byte & 0x0f]);
  }
  return text;
}

std::string minisign_public_key_file(const MinisignKeyPair& keys) {
  return "untrusted comment: minisign public key " + minisign_key_id_text(keys.key_id) + "\n" +
         minisign_public_key_base64(keys) + "\n";
}

std::string minisign_secret_key_file(const MinisignKeyPair& keys) {
  std::vector<std::uint8_t> bytes(kSecretKeyFileBytes, 0);  // no KDF: salt and limits stay zero
  std::memcpy(bytes.data(), kAlgorithmEd, 2);
  std::memcpy(bytes.data() + 2, kNoKdf, 2);
  std::memcpy(bytes.data() + 4, kChecksumBlake2b, 2);
  std::memcpy(bytes.data() + kKeyIdOffset, keys.key_id.data(), keys.key_id.size());
  std::memcpy(bytes.data() + kSecretKeyOffset, keys.secret_key.data(), keys.secret_key.size());
  const auto checksum = secret_key_checksum(keys);
  std::memcpy(bytes.data() + kChecksumOffset, checksum.data(), checksum.size());
  std::string text = "untrusted comment: minisign secret key " + minisign_key_id_text(keys.key_id) +
                     " (unencrypted; keep private)\n" + to_base64(bytes.data(), bytes.size()) + "\n";
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

MinisignKeyPair parse_minisign_secret_key_file(std::string_view text) {
  require_sodium();
  const std::string_view line = key_line(text);
  // The spare byte exposes a file that is too long: 159 decoded bytes fit and then fail the length
  // test, while more than that makes the decoder itself fail.
  std::vector<std::uint8_t> bytes(kSecretKeyFileBytes + 1, 0);
  std::size_t length = 0;
  // With no end pointer, libsodium reports trailing text it cannot decode as an error, so the
  // whole line has to be base64.
  const bool decoded = sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length,
                                         nullptr, sodium_base64_VARIANT_ORIGINAL) == 0;
  // Each rejection up to the checksum wipes the decoded secret before throwing. The last check
  // throws directly because `bytes` is already cleared by then.
  const auto fail = [&](const std::string& reason) {
    sodium_memzero(bytes.data(), bytes.size());
    throw std::runtime_error("unusable secret key file: " + reason);
  };
  if (!decoded || length != kSecretKeyFileBytes) fail("not a minisign secret key");
  if (std::memcmp(bytes.data(), kAlgorithmEd, 2) != 0) fail("unknown signature algorithm");
  if (std::memcmp(bytes.data() + 2, kNoKdf, 2) != 0)
    fail("the key is password-protected; the backend needs an unencrypted key");
  if (std::memcmp(bytes.data() + 4, kChecksumBlake2b, 2) != 0) fail("unknown checksum algorithm");

  MinisignKeyPair keys;
  std::memcpy(keys.key_id.data(), bytes.data() + kKeyIdOffset, keys.key_id.size());
  std::memcpy(keys.secret_key.data(), bytes.data() + kSecretKeyOffset, keys.secret_key.size());
  // Recomputed from the copied fields, so a damaged key id is caught here as well as a damaged
  // key.
  const auto checksum = secret_key_checksum(keys);
  if (sodium_memcmp(checksum.data(), bytes.data() + kChecksumOffset, checksum.size()) != 0) fail("checksum mismatch");
  sodium_memzero(bytes.data(), bytes.size());

  // The public half is derived again so a damaged key cannot sign with a
  // key nobody can verify.
  std::array<std::uint8_t, 32> seed{};
  // The seed is the first 32 of the 64 bytes. The rebuilt key differs from the stored one when the
  // stored last 32 bytes are not the public key of that seed.
  crypto_sign_ed25519_sk_to_seed(seed.data(), keys.secret_key.data());
  std::array<std::uint8_t, 64> rebuilt{};
  crypto_sign_seed_keypair(keys.public_key.data(), rebuilt.data(), seed.data());
  const bool consistent = sodium_memcmp(rebuilt.data(), keys.secret_key.data(), rebuilt.size()) == 0;
  sodium_memzero(seed.data(), seed.size());
  sodium_memzero(rebuilt.data(), rebuilt.size());
  if (!consistent) throw std::runtime_error("unusable secret key file: the key halves do not match");
  return keys;
}

}  // namespace tessel::backend
