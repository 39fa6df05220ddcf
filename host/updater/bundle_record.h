// The record kept beside each downloaded bundle's files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/updater/update_error.h"

namespace tessel::updater {

struct BundleRecord {
  std::string version;
  uint64_t sequence = 0;
  std::string min_binary_version;
  bool confirmed = false;
  uint32_t unconfirmed_starts = 0;
  // The host version that installed the bundle; what `discard_on_upgrade`
  // compares with. Absent in records written without it.
  std::optional<std::string> installed_by_host;

  friend bool operator==(const BundleRecord&, const BundleRecord&) = default;
};

inline constexpr uint64_t kMaxRecordBytes = 64 * 1024;

std::string record_to_json(const BundleRecord& record);
// Errors are "I/O error: …" (a record that does not parse is a damaged file).
Result<BundleRecord> parse_bundle_record(std::string_view text);

}  // namespace tessel::updater
