// The address of an update check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/updater/update_error.h"

namespace tessel::updater {

struct CheckQuery {
  std::string binary_version;
  std::string platform;
  std::string arch;
  std::optional<std::string> channel;
};

// The endpoint with "{{current_sequence}}" replaced by `sequence` in decimal
// and the query parameters binary_version, platform, arch and (when set)
// channel appended, form-encoded. "configuration error: invalid endpoint
// URL: …" when the result does not parse as an http(s) address.
Result<std::string> build_check_url(const std::string& endpoint, uint64_t sequence, const CheckQuery& query);

// The platform and processor names this build reports.
std::string build_platform_name();
std::string build_arch_name();

}  // namespace tessel::updater
