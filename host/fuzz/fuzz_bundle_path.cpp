// Fuzzes the app origin's request-path handling: normalisation, lookup and the
// full response, over a small in-memory bundle. Checks that a refused path is
// never served, that whatever is served is a file of the bundle byte for byte,
// and that a normalised path has no segment that could leave a folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/bundle/bundle.h"
#include "host/bundle/bundle_response.h"
#include "shared/web_assets/request_path.h"

namespace {

using tessel::host::Bundle;
using tessel::host::BundleEntry;

// brotli -q 11 of "hello", then of "<!doctype html><title>x</title>".
constexpr unsigned char kBlob[] = {0x0f, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03, 0x1f, 0x1e, 0x00, 0xf8, 0x25,
                                   0x5f, 0x78, 0xf0, 0xb2, 0x10, 0x4e, 0x84, 0x49, 0x06, 0x30, 0x50, 0xe1, 0x72, 0x07};
constexpr std::string_view kHello = "hello";
constexpr std::string_view kPage = "<!doctype html><title>x</title>";

const BundleEntry kEntries[] = {
    {"index.html", 9, 19, kPage.size()},         {"dock.html", 9, 19, kPage.size()},
    {"docs/index.html", 9, 19, kPage.size()},    {"assets/app.js", 0, 9, kHello.size()},
    {"文档/说明 文件.txt", 0, 9, kHello.size()}, {"about.html", 9, 19, kPage.size()},
};

const Bundle& fuzz_bundle() {
  static const Bundle bundle(kEntries, std::string_view(reinterpret_cast<const char*>(kBlob), sizeof kBlob));
  return bundle;
}

void check(bool condition) {
  if (!condition) std::abort();
}

bool has_escaping_segment(std::string_view path) {
  return path == "." || path == ".." || path.starts_with("./") || path.starts_with("../") || path.ends_with("/.") ||
         path.ends_with("/..") || path.find("/./") != std::string_view::npos ||
         path.find("/../") != std::string_view::npos || path.starts_with('/') ||
         path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const Bundle& bundle = fuzz_bundle();

  const auto normalized = tessel::web_assets::normalize_request_path(raw);
  if (normalized) {
    check(!has_escaping_segment(*normalized));
    check(normalized->empty() || tessel::web_assets::is_servable_path(*normalized));
  }

  const auto resolved =
      tessel::web_assets::resolve_file(raw, [&](std::string_view path) { return bundle.contains(path); });
  check(!resolved || bundle.contains(*resolved));
  check(normalized || !resolved);

  const auto response = tessel::host::serve_bundle_request(bundle, raw, "default-src 'self'");
  if (!resolved) {
    check(response.status == 404);
  } else {
    check(response.status == 200);
    check(response.body == bundle.read(*resolved).bytes);
    check(response.body == kHello || response.body == kPage);
  }
  return 0;
}
