// The rules every server of a UI bundle shares: which file answers a request
// path, which paths are refused, and the content type a file is sent with.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "shared/web_assets/content_type.h"
#include "shared/web_assets/request_path.h"

namespace tessel::web_assets {
namespace {

// The files of a small bundle, as an `exists` callback sees them.
const std::set<std::string, std::less<>> kBundleFiles = {
    "index.html", "dock.html",   "about.html",        "docs/index.html", "page",
    "page.html",  "report.html", "report/index.html", "assets/app.js",   "文档/说明 文件.txt",
};

// The set's std::less<> comparator lets a string_view be looked up directly, without building a
// std::string for each question.
bool in_bundle(std::string_view path) { return kBundleFiles.contains(path); }

// Follows each raw path through normalisation, the candidates and the fallback. "/docs" asks for
// "docs", "docs.html" and then "docs/index.html", which is the first in the set. "/task/list"
// misses all three of its candidates and ends at the index page.
TEST(RequestPath, ServesTheFirstExistingCandidateThenTheIndex) {
  // The "page" and "report" rows depend on the bundle holding two competing candidates for each
  // name. Removing either file from the set would leave the order of candidates untested.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/dock.html", "dock.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/about", "about.html"},       // path + ".html"
      {"/docs", "docs/index.html"},   // path + "/index.html"
      {"/docs/", "docs/index.html"},  // one trailing "/" dropped
      {"/report", "report.html"},     // ".html" wins over "/index.html"
      {"/page", "page"},              // the path itself wins over ".html"
      {"/task/list", "index.html"},   // a route of the single-page UI
      {"/checkin?x", "index.html"},   // a literal "?" is part of a name
      {"/assets/missing.js", "index.html"},
      {"/assets", "index.html"},  // a folder is no file
      {"/%E6%96%87%E6%A1%A3/%E8%AF%B4%E6%98%8E%20%E6%96%87%E4%BB%B6.txt", "文档/说明 文件.txt"},
      {"/%61bout", "about.html"},  // escapes of plain characters decode
  };
  for (const auto& [raw, served] : cases) {
    // An empty optional never equals a string, so a row also fails if its path is refused.
    EXPECT_EQ(resolve_file(raw, in_bundle), served) << "raw path: " << raw;
  }
}

// The fallback is the top-level "index.html" alone. A folder's own index page still answers for
// that folder but does not stand in for other routes.
TEST(RequestPath, WithoutAnIndexPageOnlyExistingFilesAreServed) {
  const auto exists = [](std::string_view path) { return path == "app.js" || path == "docs/index.html"; };
  EXPECT_EQ(resolve_file("/app.js", exists), "app.js");
  EXPECT_EQ(resolve_file("/docs", exists), "docs/index.html");
  // The root's single candidate is the index page itself, so its absence leaves nothing to serve.
  EXPECT_EQ(resolve_file("/", exists), std::nullopt);
  EXPECT_EQ(resolve_file("/task/list", exists), std::nullopt);
}

// The rows fail at different stages. "//x" is refused before decoding, "/assets%2Fapp.js" while
// decoding, and "/%2e%2e/secret" only afterwards, once it has become "../secret". In
// "/%C0%AE%C0%AE/x" each pair decodes to code point 0x2E, below the two-byte minimum of 0x80, so
// the UTF-8 check rejects it.
TEST(RequestPath, HostilePathsAreRefusedNotAnsweredWithTheIndex) {
  // The row with a raw NUL gives its length, 12, since a plain literal would stop at the NUL and
  // become the valid "/index.html". The last row decodes to 1025 bytes, one over the limit but
  // well within the bound on raw length, so it exercises the check made after decoding.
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
      "/%C0%AE%C0%AE/x",  // overlong "."
      "/%C0%AF",          // overlong "/"
      "/%E0%80%AE",       // overlong "." in three bytes
      "/%ED%A0%80",       // a UTF-16 surrogate
      "/%F4%90%80%80",    // above U+10FFFF
      "/%FF",
      "/%E6%96",  // cut-off sequence
      "/" + std::string(kMaxPathLength + 1, 'a'),
  };
  // With every file present, an empty result can only mean that the path was refused, not that a
  // file was missing.
  const auto everything_exists = [](std::string_view) { return true; };
  for (const std::string& raw : hostile) {
    EXPECT_EQ(normalize_request_path(raw), std::nullopt) << "raw path: " << raw;
    // Checked separately from normalisation, because falling back to the index page here would
    // turn a refusal into an answer.
    EXPECT_EQ(resolve_file(raw, everything_exists), std::nullopt) << "raw path: " << raw;
  }
}

// Guards against refusing too much. Dots are rejected only when they form a whole segment, so
// "a..b" passes. "+" stays a plus sign, and "%25" is decoded once, to "%". The last row is exactly
// at the length limit, which is inclusive.
TEST(RequestPath, NormalisationKeepsOrdinaryNames) {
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
      {"/" + std::string(kMaxPathLength, 'a'), std::string(kMaxPathLength, 'a')},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(normalize_request_path(raw), expected) << "raw path: " << raw;
    // The root is exempt because it normalises to an empty path, which is_servable_path rejects.
    EXPECT_TRUE(expected.empty() || is_servable_path(expected)) << expected;
  }
}

// Rows with a known extension mostly pass empty content, so their type can only come from the
// table. The "notes.txt" row passes PNG bytes to show that they are ignored once the extension is
// known.
TEST(ContentType, ExtensionDecidesAndContentOnlyWhenUnknown) {
  // Eight signature bytes and four of filler make up the 12.
  const std::string png("\x89PNG\r\n\x1a\n....", 12);
  // Content holding NUL bytes needs an explicit length, or it would be cut at the first one. The
  // two RIFF rows sit on either side of the size test: 12 bytes are recognised as WebP, 11 are
  // not. "app.js.map" shows that only the part after the last dot counts.
  const struct {
    std::string path;
    std::string content;
    std::string type;
  } cases[] = {
      {"a/index.HTML", "", "text/html; charset=utf-8"},
      {"x.htm", "", "text/html; charset=utf-8"},
      {"app.js", "", "text/javascript; charset=utf-8"},
      {"worker.mjs", "", "text/javascript; charset=utf-8"},
      {"legacy.cjs", "", "text/javascript; charset=utf-8"},
      {"app.css", "", "text/css; charset=utf-8"},
      {"data.json", "", "application/json"},  // JSON has no charset parameter
      {"app.js.map", "", "application/json"},
      {"site.webmanifest", "", "application/manifest+json"},
      {"wa-sqlite.wasm", "", "application/wasm"},
      {"icon.svg", "", "image/svg+xml"},
      {"icons/TRAY.PNG", "", "image/png"},
      {"p.JPG", "", "image/jpeg"},
      {"p.jpeg", "", "image/jpeg"},
      {"p.gif", "", "image/gif"},
      {"p.webp", "", "image/webp"},
      {"p.avif", "", "image/avif"},
      {"favicon.ico", "", "image/x-icon"},
      {"f.woff", "", "font/woff"},
      {"f.woff2", "", "font/woff2"},
      {"f.ttf", "", "font/ttf"},
      {"f.otf", "", "font/otf"},
      {"notes.txt", png, "text/plain; charset=utf-8"},  // the extension wins
      {"feed.xml", "", "application/xml"},
      {"ding.mp3", "", "audio/mpeg"},
      {"ding.wav", "", "audio/wav"},
      {"intro.mp4", "", "video/mp4"},
      {"manual.pdf", "", "application/pdf"},
      {"blob", png, "image/png"},
      {"blob.unknown", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"blob", "GIF89a", "image/gif"},
      {"blob", std::string("RIFF\x10\0\0\0WEBP", 12), "image/webp"},
      {"blob", std::string("RIFF\x10\0\0\0WEB", 11), "application/octet-stream"},
      {"blob", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"blob", "<!doctype html><script>", "application/octet-stream"},  // never sniff HTML
      {".hidden", "", "application/octet-stream"},
      {"dir.html/file", "", "application/octet-stream"},
      {"trailing.", "", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(c.path, c.content), c.type) << c.path;
    // Uses the expected type rather than the returned one, so a wrong lookup above does not also
    // disturb this check.
    EXPECT_EQ(is_html_content_type(c.type), c.type.starts_with("text/html")) << c.path;
  }
}

}  // namespace
}  // namespace tessel::web_assets
