/*
 * Checks how a raw request path becomes the name of a bundled file. Normalisation decodes and
 * validates the path, or refuses it; lookup then tries the name itself, its ".html" form and its
 * folder index before falling back to the root index. The tests separate a path that is merely
 * unknown, which gets the fallback, from a refused one, which gets nothing.
 */
#include "host/bundle/bundle_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "host/bundle/test_bundle.h"

namespace tessel::host {
namespace {

// A request path as it arrives, still escaped, and the file expected for it; an empty optional
// would mean that nothing is served.
struct LookupCase {
  std::string raw;
  std::optional<std::string> served;
};

// Against the fake bundle's real file list (host/tests/fixtures/bundle).
TEST(BundleLookup, ServesTheFirstExistingCandidateThenTheIndex) {
  const LookupCase cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/dock.html", "dock.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/about", "about.html"},               // path + ".html"
      {"/docs", "docs/index.html"},           // path + "/index.html"
      {"/docs/", "docs/index.html"},          // one trailing "/" dropped
      {"/report", "report.html"},             // ".html" wins over "/index.html"
      {"/page", "page"},                      // the path itself wins over ".html"
      {"/task/list", "index.html"},           // a route of the single-page UI
      {"/checkin?x", "index.html"},           // a literal "?" is part of a name
      {"/assets/missing.js", "index.html"},
      {"/%E6%96%87%E6%A1%A3/%E8%AF%B4%E6%98%8E%20%E6%96%87%E4%BB%B6.txt", "文档/说明 文件.txt"},
      {"/%61bout", "about.html"},              // escapes of plain characters decode
  };
  const Bundle& bundle = test_bundle();
  for (const LookupCase& c : cases) {
    const auto served =
        resolve_bundle_file(c.raw, [&](std::string_view path) { return bundle.contains(path); });
    EXPECT_EQ(served, c.served) << "raw path: " << c.raw;
  }
}

TEST(BundleLookup, WithoutAnIndexPageOnlyExistingFilesAreServed) {
  // The transparent comparator lets contains take a string_view without building a string.
  const std::set<std::string, std::less<>> files = {"app.js", "docs/index.html"};
  const auto exists = [&](std::string_view path) { return files.contains(path); };
  EXPECT_EQ(resolve_bundle_file("/app.js", exists), "app.js");
  EXPECT_EQ(resolve_bundle_file("/docs", exists), "docs/index.html");
  // The root normalises to an empty name, and with no index.html in the set there is nothing to
  // fall back to.
  EXPECT_EQ(resolve_bundle_file("/", exists), std::nullopt);
  EXPECT_EQ(resolve_bundle_file("/task/list", exists), std::nullopt);
}

TEST(BundleLookup, HostilePathsAreRefusedNotAnsweredWithTheIndex) {
  // Grouped by trick: dot segments, escaped or backslash separators, control characters, empty
  // segments, broken escapes, invalid UTF-8 and excess length. The string with a NUL needs its
  // explicit length of 12, the 11 visible characters plus the NUL, or it would be cut to an
  // ordinary path.
  const std::string hostile[] = {
      "/..",
      "/../etc/passwd",
      "/assets/../index.html",
      "/%2e%2e/secret",
      "/%2E%2E",
      "/assets/%2e%2e%2f%2e%2e%2fetc",
      "/.",
      "/./index.html",
      "/a/%2e/b",
      "/assets%2Fapp.js",
      "/assets%2fapp.js",
      "/assets%5Capp.js",
      "/assets\\app.js",
      "/..\\..\\windows",
      "/index.html%00.png",
      "/a%0Ab",
      "/a%7Fb",
      std::string("/index.html\0", 12),
      "//etc/passwd",
      "//x",
      "//",
      "/%2Fetc/passwd",
      "/a//b",
      "/a/b//",
      "/%",
      "/%4",
      "/%zz",
      "/abc%g0",
      "/%C0%AE%C0%AE/x",   // overlong "."
      "/%C0%AF",           // overlong "/"
      "/%E0%80%AE",        // overlong "." in three bytes
      "/%ED%A0%80",        // a UTF-16 surrogate
      "/%F4%90%80%80",     // above U+10FFFF
      "/%FF",
      "/%E6%96",           // cut-off sequence
      "/" + std::string(kMaxBundlePathLength + 1, 'a'),
  };
  // Since every name is said to exist, an empty result can come only from the refusal, not from a
  // failed lookup.
  const auto everything_exists = [](std::string_view) { return true; };
  for (const std::string& raw : hostile) {
    EXPECT_EQ(normalize_bundle_path(raw), std::nullopt) << "raw path: " << raw;
    EXPECT_EQ(resolve_bundle_file(raw, everything_exists), std::nullopt) << "raw path: " << raw;
  }
}

TEST(BundleLookup, NormalisationKeepsOrdinaryNames) {
  // Dots are refused only as a whole segment, so "a..b" stays. A plus sign is not a space here,
  // and "%25" is decoded once to "%". The length limit is inclusive and does not count the leading
  // slash: the longest name passes, one more character is refused above.
  const std::pair<std::string, std::string> cases[] = {
      {"/", ""},
      {"/a/b/", "a/b"},
      {"a/b", "a/b"},
      {"/.well-known/x", ".well-known/x"},
      {"/a..b/c...d", "a..b/c...d"},
      {"/%E4%BB%BB%E5%8A%A1", "任务"},
      {"/任务", "任务"},
      {"/a%20b+c", "a b+c"},
      {"/%25", "%"},
      {"/" + std::string(kMaxBundlePathLength, 'a'), std::string(kMaxBundlePathLength, 'a')},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(normalize_bundle_path(raw), expected) << "raw path: " << raw;
  }
}

}  // namespace
}  // namespace tessel::host
