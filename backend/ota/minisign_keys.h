// Ed25519 key pairs in minisign's text forms: the public key as 56 base64
// characters ("Ed", 8-byte key id, 32-byte key) and as a .pub file, the
// secret key as an unencrypted secret key file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::backend {

using MinisignKeyId = std::array<std::uint8_t, 8>;

// The secret half is wiped when the value goes away. Never log or serve it.
struct MinisignKeyPair {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};  // libsodium's form: seed, then public key

  MinisignKeyPair() = default;
  MinisignKeyPair(const MinisignKeyPair&) = default;
  MinisignKeyPair& operator=(const MinisignKeyPair&) = default;
  ~MinisignKeyPair();
};

// A fresh key pair with a random key id.
MinisignKeyPair generate_minisign_key_pair();

// The 56-character base64 text a verifier is configured with.
std::string minisign_public_key_base64(const MinisignKeyPair& keys);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string minisign_key_id_text(const MinisignKeyId& key_id);

// "untrusted comment: …\n<base64>\n"
std::string minisign_public_key_file(const MinisignKeyPair& keys);
std::string minisign_secret_key_file(const MinisignKeyPair& keys);

// Reads an unencrypted secret key file. Throws std::runtime_error with a
// reason that never quotes the key.
MinisignKeyPair parse_minisign_secret_key_file(std::string_view text);

}  // namespace tessel::backend
