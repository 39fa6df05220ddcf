/*
 * Assembles the policy as one line of directives joined by "; ". `with` merges fixed and
 * configured sources into one list, and `PolicyWriter` filters each source as it appends it, so
 * configured origins and hashes pass the same check as the built-in keywords. A hash from
 * `csp_script_hash_source` takes effect only if it is in `script_sources` before the policy is
 * built.
 */
#include "host/bundle/csp.h"

#include <sodium.h>

#include <initializer_list>

#ifndef TESSEL_CSP_API_ORIGIN
#define TESSEL_CSP_API_ORIGIN ""
#endif

namespace tessel::host {
namespace {

bool is_safe_source(std::string_view source) {
  if (source.empty()) return false;
  for (const char c : source) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes up to 0x20 include space, tab and line breaks. Without the unsigned cast, UTF-8 bytes
    // from 0x80 up would be negative where char is signed and be refused as control characters.
    if (byte <= 0x20 || byte == 0x7F || c == ';' || c == ',') return false;
  }
  return true;
}

class PolicyWriter {
 public:
  void directive(std::string_view name, const std::vector<std::string>& sources) {
    if (!policy_.empty()) policy_ += "; ";
    policy_ += name;
    for (const std::string& source : sources) {
      // A refused source is dropped alone and its neighbours stay. If none is left, the bare
      // directive name remains, which allows nothing, so bad input tightens the policy.
      if (!is_safe_source(source)) continue;
      policy_ += ' ';
      policy_ += source;
    }
  }
  std::string take() { return std::move(policy_); }

 private:
  std::string policy_;
};

std::vector<std::string> with(std::initializer_list<std::string> first, const std::vector<std::string>& rest = {}) {
  std::vector<std::string> sources(first);
  sources.insert(sources.end(), rest.begin(), rest.end());
  return sources;
}

std::vector<std::string> dev_origins(uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return {"http://127.0.0.1" + suffix, "https://127.0.0.1" + suffix, "http://localhost" + suffix,
          "https://localhost" + suffix};
}

}  // namespace

CspSettings default_csp_settings() {
  CspSettings settings;
  settings.api_origin = TESSEL_CSP_API_ORIGIN;
  settings.dev_backend_port = TESSEL_CSP_DEV_BACKEND_PORT;
  return settings;
}

std::string build_content_security_policy(const CspSettings& settings) {
  std::vector<std::string> connect = {"'self'", settings.app_origin};
  if (!settings.api_origin.empty()) connect.push_back(settings.api_origin);
  for (std::string& origin : dev_origins(settings.dev_backend_port)) {
    connect.push_back(std::move(origin));
  }

  PolicyWriter policy;
  policy.directive("default-src", with({"'self'", settings.app_origin}));
  policy.directive("img-src", with({"'self'", "data:", "blob:", settings.app_origin}));
  policy.directive("connect-src", connect);
  // No hashes here: a hash in style-src makes browsers ignore 'unsafe-inline',
  // and the UI's inline styles would all stop applying.
  policy.directive("style-src", with({"'self'", "'unsafe-inline'"}));
  policy.directive("script-src", with({"'self'"}, settings.script_sources));
  return policy.take();
}

std::string csp_script_hash_source(std::string_view script) {
  static const bool sodium_ready = sodium_init() >= 0;
  (void)sodium_ready;  // SHA-256 and base64 work either way; init picks fast paths
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  const std::size_t encoded_length = sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  std::string encoded(encoded_length, '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  // The 32 digest bytes encode to 44 characters; `encoded_length` is 45 because it counts the NUL,
  // which must not end up inside the quoted source.
  encoded.resize(encoded_length - 1);  // drop the terminating NUL
  return "'sha256-" + encoded + "'";
}

}  // namespace tessel::host
