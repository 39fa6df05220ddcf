// Which bundle a rollback returns to, and which bundles the store keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/updater/bundle_record.h"
#include "host/updater/settings.h"

namespace tessel::updater {

// The bundle a rollback away from `removed_sequence` activates, among
// `records` (the removed bundle's own record is skipped); none means the
// built-in bundle.
std::optional<BundleRecord> rollback_target(const std::vector<BundleRecord>& records, uint64_t removed_sequence,
                                            RollbackPolicy policy);

// The bundle folders to keep: the active one, the one a rollback from it
// would return to, then the newest others up to `max_retained` in all (never
// fewer than 2). `sequences` are all bundle folders.
std::vector<uint64_t> bundles_to_keep(const std::vector<uint64_t>& sequences, const std::vector<BundleRecord>& records,
                                      std::optional<uint64_t> active_sequence, RollbackPolicy policy,
                                      uint32_t max_retained);

}  // namespace tessel::updater
