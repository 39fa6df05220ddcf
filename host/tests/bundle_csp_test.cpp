/*
 * Pins the Content-Security-Policy text built from the settings and the hash sources that allow
 * inline scripts. Whole policies are compared for ordinary settings, while malformed sources are
 * checked by what must be absent and how the policy ends.
 */
#include "host/bundle/csp.h"

#include <gtest/gtest.h>

namespace tessel::host {
namespace {

TEST(ContentSecurityPolicy, FullPolicyText) {
  CspSettings settings;
  settings.api_origin = "https://api.tessel.example";
  settings.script_sources = {"'sha256-abc='", "'sha256-def='"};
  // An exact comparison makes directive order, single spaces and the missing final semicolon part
  // of the contract. The API origin stands between the custom scheme and the four development
  // addresses.
  EXPECT_EQ(build_content_security_policy(settings),
            "default-src 'self' tessel://localhost; "
            "img-src 'self' data: blob: tessel://localhost; "
            "connect-src 'self' tessel://localhost https://api.tessel.example "
            "http://127.0.0.1:3001 https://127.0.0.1:3001 http://localhost:3001 "
            "https://localhost:3001; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-abc=' 'sha256-def='");
}

TEST(ContentSecurityPolicy, WithoutApiOriginAndOnAnotherDevPort) {
  CspSettings settings;
  // The port replaces 3001 in all four addresses, and the unset API origin leaves no gap in
  // connect-src.
  settings.dev_backend_port = 4100;
  EXPECT_EQ(build_content_security_policy(settings),
            "default-src 'self' tessel://localhost; "
            "img-src 'self' data: blob: tessel://localhost; "
            "connect-src 'self' tessel://localhost http://127.0.0.1:4100 "
            "https://127.0.0.1:4100 http://localhost:4100 https://localhost:4100; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self'");
}

TEST(ContentSecurityPolicy, SourcesThatWouldAddDirectivesAreLeftOut) {
  CspSettings settings;
  settings.api_origin = "https://x; script-src *";
  // A semicolon would end the directive and start a new one, and a comma would split the header
  // into two policies. Of the four entries only the last may remain.
  settings.script_sources = {"'unsafe-eval'; default-src *", "", "a,b", "'sha256-ok='"};
  const std::string policy = build_content_security_policy(settings);
  // No legitimate part of this policy holds an asterisk, so finding one means that the origin or
  // the first script source got through.
  EXPECT_EQ(policy.find('*'), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
  EXPECT_TRUE(policy.ends_with("script-src 'self' 'sha256-ok='")) << policy;
}

TEST(ContentSecurityPolicy, ScriptHashSourceIsBase64OfSha256) {
  // Reference values from an independent SHA-256 implementation.
  EXPECT_EQ(csp_script_hash_source("window.__TESSEL__ = {};"), "'sha256-TBbHXiHQVdWyaEWU/aYCyou+rehnKNcVbxdAXyk1S/U='");
  EXPECT_EQ(csp_script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace tessel::host
