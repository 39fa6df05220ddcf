// minisign signatures: Ed25519 over the BLAKE2b-512 digest of the file
// (the pre-hashed form), plus a global signature binding the trusted comment.
// The legacy form, signing the raw file, is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

#include "host/updater/update_error.h"

namespace tessel::updater {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  std::array<uint8_t, 2> algorithm{};  // "ED" pre-hashed, "Ed" legacy
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<uint8_t, 64> global_signature{};
};

// Longest signature text accepted; minisign's own comments are far shorter.
inline constexpr std::size_t kMaxSignatureText = 8192;

// "invalid public key: …", or empty when the key is usable.
std::string public_key_problem(std::string_view base64_key);

// The 56-character base64 key. Errors: "signature verification failed:
// invalid public key: …".
Result<MinisignPublicKey> parse_public_key(std::string_view base64_key);

// The manifest's `signature`: the signature text itself when it starts with
// "untrusted comment:", else that text in base64. Errors: "base64 decode
// failed: …", "signature is not valid UTF-8: …", "invalid signature format: …".
Result<MinisignSignature> parse_signature(std::string_view manifest_signature);

// BLAKE2b-512 of a file fed in pieces, so the digest a pre-hashed signature
// covers is ready the moment the last byte has arrived.
class ArchiveDigest {
 public:
  using Bytes = std::array<uint8_t, 64>;
  ArchiveDigest();
  void update(std::string_view piece);
  // Ends the digest; call once.
  Bytes finish();

 private:
  crypto_generichash_state state_;
};

// Errors carry the whole text "signature verification failed: …".
Result<void> verify_minisign(std::string_view data, std::string_view manifest_signature,
                             std::string_view base64_public_key);
// The same check for a file whose BLAKE2b-512 digest is `data_digest`.
Result<void> verify_minisign_digest(const ArchiveDigest::Bytes& data_digest, std::string_view manifest_signature,
                                    std::string_view base64_public_key);

}  // namespace tessel::updater
