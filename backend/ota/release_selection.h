// Which published bundle an update check is offered.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "backend/ota/release_store.h"
#include "shared/semver/semantic_version.h"

namespace tessel::backend {

// Among `newest_first` (one channel's releases), the newest one the host can
// run — its min_binary_version is at most `binary_version`; any release when
// the caller named no version — provided its sequence is above
// `current_sequence`. Nothing means "no update" (204).
std::optional<Release> release_to_offer(const std::vector<Release>& newest_first, std::uint64_t current_sequence,
                                        const std::optional<SemanticVersion>& binary_version);

}  // namespace tessel::backend
