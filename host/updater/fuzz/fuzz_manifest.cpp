// Fuzzes the updater's text parsers: the update manifest, the minisign
// signature in both its forms, the bundle record, semantic versions and
// archive entry paths. Parsers must never crash, and what they accept must
// keep their promises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/updater/archive_unpack.h"
#include "host/updater/bundle_record.h"
#include "host/updater/manifest.h"
#include "host/updater/minisign.h"
#include "shared/semver/semantic_version.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool has_component(std::string_view path, std::string_view component) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    if (path.substr(start, slash == std::string_view::npos ? slash : slash - start) == component) return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// A fixed key: signatures of the input reach the verification step.
constexpr const char* kPublicKey = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessel::updater;
  using tessel::parse_semantic_version;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto manifest = parse_update_manifest(text, 1 << 20)) {
    std::string error;
    check(parse_semantic_version(manifest.value().version, &error).has_value());
  } else {
    check(manifest.error().text().starts_with("invalid manifest: "));
  }

  if (auto signature = parse_signature(text); !signature) {
    check(signature.error().text().starts_with("signature verification failed: "));
  }
  const auto verified = verify_minisign("archive", text, kPublicKey);
  check(!verified.ok());

  if (auto record = parse_bundle_record(text)) {
    auto again = parse_bundle_record(record_to_json(record.value()));
    check(again.ok() && again.value() == record.value());
  }

  std::string error;
  if (auto version = parse_semantic_version(text, &error)) check(compare(*version, *version) == 0);

  if (auto destination = archive_entry_destination(text)) {
    const std::string& path = destination.value();
    check(!path.starts_with('/') && !has_component(path, "..") && !has_component(path, ".") &&
          path.find('\\') == std::string::npos && path.find('\0') == std::string::npos);
  } else {
    check(destination.error().text().starts_with("extraction failed: "));
  }
  return 0;
}
