/*
 * Checks that an archive was signed with the key matching a given minisign public key. The caller
 * either passes the whole data to verify_minisign or feeds ArchiveDigest piece by piece and hands
 * its result to verify_minisign_digest, where both paths meet. There the key and the signature
 * text are decoded into fixed-size arrays, key id and algorithm are compared, and only then are
 * the two Ed25519 signatures checked. Parsing alone proves nothing: the trusted comment may be
 * relied on only once verification has succeeded.
 */
#include "host/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace tessel::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensure_sodium() {
  static const int ready = sodium_init();
  (void)ready;
}

// Strict standard base64 (padding required, nothing else allowed).
std::optional<std::vector<uint8_t>> decode_base64(std::string_view text, std::string& error) {
  ensure_sodium();
  // Four characters give three bytes; the extra 3 cover a length that is not a multiple of four.
  // For 56 characters the buffer has 45 bytes, of which 42 are used.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even if it stopped early, so the end must be
  // compared too, or text after the valid part would be ignored.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    error = "invalid base64 text";
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string valid_utf8_problem(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    std::size_t length = 0;
    uint32_t code = 0;
    // The smallest code point that needs this many bytes, which catches overlong forms: C0 80
    // decodes to 0, below 0x80.
    uint32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07u, minimum = 0x10000;
    } else {
      return "invalid byte at offset " + std::to_string(i);
    }
    if (text.size() - i < length) return "incomplete sequence at offset " + std::to_string(i);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return "invalid byte at offset " + std::to_string(i + k);
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return "invalid sequence at offset " + std::to_string(i);
    i += length;
  }
  return {};
}

// The views point into text, which must outlive them. A final newline adds no empty line, an empty
// line in the middle is kept, and one CR at a line's end is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<MinisignSignature> parse_signature_text(std::string_view text) {
  const auto format_error = [](std::string_view reason) {
    return Error::signature("invalid signature format: " + std::string(reason));
  };
  std::vector<std::string_view> lines = split_lines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4) return format_error("expected 4 lines, found " + std::to_string(lines.size()));
  if (!lines[0].starts_with(kUntrustedPrefix)) return format_error("missing untrusted comment line");
  if (!lines[2].starts_with(kTrustedPrefix)) return format_error("missing trusted comment line");

  std::string error;
  const auto signature_bytes = decode_base64(lines[1], error);
  if (!signature_bytes) return format_error("signature line: " + error);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
  if (signature_bytes->size() != 74) return format_error("signature line has the wrong length");
  const auto global_bytes = decode_base64(lines[3], error);
  if (!global_bytes) return format_error("global signature line: " + error);
  if (global_bytes->size() != 64) return format_error("global signature line has the wrong length");

  MinisignSignature signature;
  std::memcpy(signature.algorithm.data(), signature_bytes->data(), 2);
  std::memcpy(signature.key_id.data(), signature_bytes->data() + 2, 8);
  std::memcpy(signature.signature.data(), signature_bytes->data() + 10, 64);
  // Kept byte for byte, because the global signature covers this text; trimming or normalising it
  // would make verification fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::memcpy(signature.global_signature.data(), global_bytes->data(), 64);
  return signature;
}

}  // namespace

std::string public_key_problem(std::string_view base64_key) {
  std::string error;
  const auto bytes = decode_base64(base64_key, error);
  if (!bytes) return "invalid public key: " + error;
  if (bytes->size() != 42) return "invalid public key: expected 42 bytes";
  // A key is marked Ed even though the signatures accepted with it must be marked ED.
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return "invalid public key: unsupported signature algorithm";
  return {};
}

Result<MinisignPublicKey> parse_public_key(std::string_view base64_key) {
  if (auto problem = public_key_problem(base64_key); !problem.empty()) return Error::signature(problem);
  std::string error;
  // The same text has just decoded to 42 bytes, so bytes holds a value and both copies stay in
  // range: 2 + 8 + 32.
  const auto bytes = decode_base64(base64_key, error);
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<MinisignSignature> parse_signature(std::string_view manifest_signature) {
  if (manifest_signature.size() > kMaxSignatureText * 2)
    return Error::signature("invalid signature format: signature too long");
  // Base64 has neither space nor colon, so the raw form cannot be mistaken for the encoded one.
  if (manifest_signature.size() >= 18 && manifest_signature.starts_with(kUntrustedPrefix))
    return parse_signature_text(manifest_signature);

  std::string error;
  const auto decoded = decode_base64(manifest_signature, error);
  if (!decoded) return Error::signature("base64 decode failed: " + error);
  // This view points into decoded, which lives until the return; the parsed signature holds its
  // own copies.
  const std::string_view text(reinterpret_cast<const char*>(decoded->data()), decoded->size());
  if (auto problem = valid_utf8_problem(text); !problem.empty())
    return Error::signature("signature is not valid UTF-8: " + problem);
  return parse_signature_text(text);
}

ArchiveDigest::ArchiveDigest() {
  ensure_sodium();
  // No key and a 64-byte output; the length given here must match the one in finish.
  crypto_generichash_init(&state_, nullptr, 0, std::tuple_size_v<Bytes>);
}

void ArchiveDigest::update(std::string_view piece) {
  crypto_generichash_update(&state_, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
}

ArchiveDigest::Bytes ArchiveDigest::finish() {
  Bytes digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

Result<void> verify_minisign(std::string_view data, std::string_view manifest_signature,
                             std::string_view base64_public_key) {
  ArchiveDigest digest;
  digest.update(data);
  return verify_minisign_digest(digest.finish(), manifest_signature, base64_public_key);
}

Result<void> verify_minisign_digest(const ArchiveDigest::Bytes& data_digest, std::string_view manifest_signature,
                                    std::string_view base64_public_key) {
  ensure_sodium();
  auto key = parse_public_key(base64_public_key);
  if (!key) return key.error();
  auto parsed = parse_signature(manifest_signature);
  if (!parsed) return parsed.error();
  const MinisignSignature& signature = parsed.value();

  // The id is only a label that gives a clearer error for a wrong key; the proof is the Ed25519
  // check below.
  if (signature.key_id != key.value().key_id)
    return Error::signature("the signature was made with another key (key id mismatch)");
  // An Ed signature covers the raw file, and only the digest is at hand here.
  if (signature.algorithm[0] == 'E' && signature.algorithm[1] == 'd')
    return Error::signature("legacy signatures over the raw file are not accepted");
  if (signature.algorithm[0] != 'E' || signature.algorithm[1] != 'D')
    return Error::signature("unsupported signature algorithm");

  if (crypto_sign_verify_detached(signature.signature.data(), data_digest.data(), data_digest.size(),
                                  key.value().key.data()) != 0)
    return Error::signature("the signature does not match the archive");

  // The signed message is the 64 signature bytes followed by the comment, so a 10-byte comment
  // gives 74 bytes. This ties the comment to this very signature: one taken from another signature
  // fails.
  std::vector<uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.value().key.data()) != 0)
    return Error::signature("the trusted comment's signature does not match");
  return success();
}

}  // namespace tessel::updater
