// The update manifest the update server answers a check with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/updater/update_error.h"

namespace tessel::updater {

struct UpdateManifest {
  std::string version;             // semantic version of the bundle
  uint64_t sequence = 0;           // larger means newer
  std::string url;                 // the archive's address
  std::string signature;           // minisign signature, raw text or base64
  std::string min_binary_version;  // checked as a version when compared
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<bool> mandatory;
  std::optional<uint64_t> bundle_size;
  std::optional<std::string> build_id;
  std::optional<std::string> commit;
};

inline constexpr int kMaxManifestDepth = 16;

// Parses a manifest body of at most `max_bytes`. The first five members are
// required; unknown members are ignored; a known member of the wrong type is
// refused. Errors are "invalid manifest: …".
Result<UpdateManifest> parse_update_manifest(std::string_view body, uint64_t max_bytes);

}  // namespace tessel::updater
