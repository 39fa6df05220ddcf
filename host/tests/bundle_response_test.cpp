/*
 * Checks the complete response for a bundle request: status, content type, body and headers.
 * Requests pass through path lookup and unpacking, so the cases cover a served file, a refused
 * path, an empty bundle and a damaged entry, giving 200, 404 and 500.
 */
#include "host/bundle/bundle_response.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/bundle/test_bundle.h"

namespace tessel::host {
namespace {

const std::string kPolicy = "default-src 'self'";

// Returns the first header whose name matches exactly, including case; an empty optional tells a
// missing header from one with an empty value.
std::optional<std::string> header(const platform::SchemeResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST(BundleResponse, RouteOfTheSinglePageUiGetsTheIndexWithThePolicy) {
  // No file has this name, so the body must equal index.html, and the status is 200 because the
  // page's own router handles the path.
  const auto response = serve_bundle_request(test_bundle(), "/task/list", kPolicy);
  const auto index = test_bundle().read("index.html");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(response.body, index.bytes);
  EXPECT_EQ(header(response, "Content-Security-Policy"), kPolicy);
  EXPECT_EQ(header(response, "Cache-Control"), "no-cache");
}

TEST(BundleResponse, ContentTypesOfServedFilesAndPolicyOnlyOnHtml) {
  const std::pair<std::string, std::string> cases[] = {
      {"/dock.html", "text/html; charset=utf-8"},
      {"/docs/", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/app.css", "text/css; charset=utf-8"},
      {"/assets/data.json", "application/json"},
      {"/assets/sqlite.wasm", "application/wasm"},
      {"/images/logo.png", "image/png"},
      {"/raw/logo", "image/png"},             // no extension: sniffed
      {"/page", "application/octet-stream"},  // no extension, no known magic
      {"/empty.txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [raw, type] : cases) {
    const auto response = serve_bundle_request(test_bundle(), raw, kPolicy);
    EXPECT_EQ(response.status, 200) << raw;
    EXPECT_EQ(response.content_type, type) << raw;
    // The policy must be present exactly when the type is HTML, so this one line checks both
    // directions.
    EXPECT_EQ(header(response, "Content-Security-Policy").has_value(), type.starts_with("text/html")) << raw;
    EXPECT_EQ(header(response, "Cache-Control"), "no-cache") << raw;
  }
}

TEST(BundleResponse, RefusedAndUnanswerablePathsAre404WithoutContent) {
  // These must not receive the index as an unknown route would; the fixed body also gives nothing
  // away about the path.
  for (const char* raw :
       {"/../index.html", "/%2e%2e/x", "/assets%2Fapp.js", "//etc/passwd", "/a\\b", "/%00", "/%C0%AE%C0%AE/"}) {
    const auto response = serve_bundle_request(test_bundle(), raw, kPolicy);
    EXPECT_EQ(response.status, 404) << raw;
    EXPECT_EQ(response.body, "not found") << raw;
    EXPECT_FALSE(header(response, "Content-Security-Policy").has_value()) << raw;
  }
  // Here the path is valid, but an empty bundle has no index to fall back to, so the answer is
  // again 404.
  const Bundle empty({}, {});
  EXPECT_EQ(serve_bundle_request(empty, "/", kPolicy).status, 404);
}

TEST(BundleResponse, DamagedFileIs500) {
  // The one packed byte lies inside the blob, so the range is valid and the failure comes from
  // unpacking it to the claimed 10 bytes.
  const BundleEntry entries[] = {{"index.html", 0, 1, 10}};
  const Bundle damaged(entries, "\x3f");
  const auto response = serve_bundle_request(damaged, "/", kPolicy);
  EXPECT_EQ(response.status, 500);
  // The error text is plain, although the requested file is an HTML page.
  EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace tessel::host
