/*
 * Produces minisign signature files for content that is hashed first. The file's digest and a
 * one-line trusted comment go into the signing function together with a key pair, and it signs
 * twice with the same secret key: first the digest, then that signature joined with the comment.
 */
#include "backend/ota/minisign_signer.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "backend/ota/base64_text.h"
#include "backend/util/random.h"

namespace tessel::backend {

namespace {

// Not the "Ed" of the key files: the upper-case D marks a signature over the digest instead of the
// file's own bytes.
constexpr std::uint8_t kAlgorithmPrehashed[2] = {'E', 'D'};

}  // namespace

Blake2b512 blake2b_512_of_file(const std::filesystem::path& file) {
  require_sodium();
  std::ifstream input(file, std::ios::binary);
  if (!input) throw std::runtime_error("cannot read " + file.string());
  crypto_generichash_state state;
  Blake2b512 digest{};
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  std::vector<char> chunk(64 * 1024);
  while (input) {
    input.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = input.gcount();
    // A short last read puts the stream in a failed state, yet its bytes still count: a file of
    // 100,000 bytes arrives as 65,536 and then 34,464.
    if (got > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                                static_cast<unsigned long long>(got));
    }
  }
  // Reaching the end also stops the loop, so only badbit tells a read error; without this test the
  // digest of a partly read file would be returned.
  if (input.bad()) throw std::runtime_error("cannot read " + file.string());
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

std::string minisign_trusted_comment(std::int64_t unix_seconds, std::string_view file_name) {
  return "timestamp:" + std::to_string(unix_seconds) + "\tfile:" + std::string(file_name) + "\thashed";
}

std::string minisign_signature_file(const MinisignKeyPair& keys, const Blake2b512& digest,
                                    std::string_view trusted_comment) {
  // A line break would add lines to the four-line file and push the global signature out of its
  // place.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument("a trusted comment must be one line");
  }
  require_sodium();
  // Signature line: algorithm, key id, Ed25519 signature of the digest.
  std::array<std::uint8_t, 2 + 8 + 64> signature_line{};
  std::memcpy(signature_line.data(), kAlgorithmPrehashed, 2);
  std::memcpy(signature_line.data() + 2, keys.key_id.data(), keys.key_id.size());
  std::uint8_t* signature = signature_line.data() + 10;
  crypto_sign_detached(signature, nullptr, digest.data(), digest.size(), keys.secret_key.data());

  // The global signature binds the trusted comment to that signature.
  std::vector<std::uint8_t> global_message(signature, signature + 64);
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, 64> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr, global_message.data(), global_message.size(),
                       keys.secret_key.data());

  return "untrusted comment: signature from the Tessel update server's key\n" +
         to_base64(signature_line.data(), signature_line.size()) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         to_base64(global_signature.data(), global_signature.size()) + "\n";
}

}  // namespace tessel::backend
