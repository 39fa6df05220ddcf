/*
 * Chooses among bundles by sequence number alone and touches no files. bundles_to_keep asks
 * rollback_target with the same policy, so the bundle a rollback would need is among those kept.
 */
#include "host/updater/bundle_policy.h"

#include <algorithm>

namespace tessel::updater {

std::optional<BundleRecord> rollback_target(const std::vector<BundleRecord>& records, uint64_t removed_sequence,
                                            RollbackPolicy policy) {
  if (policy == RollbackPolicy::embedded_only) return std::nullopt;
  std::optional<BundleRecord> best;
  for (const BundleRecord& record : records) {
    if (record.sequence == removed_sequence || !record.confirmed) continue;
    if (policy == RollbackPolicy::immediate_previous_confirmed && record.sequence > removed_sequence) continue;
    if (!best || record.sequence > best->sequence) best = record;
  }
  return best;
}

std::vector<uint64_t> bundles_to_keep(const std::vector<uint64_t>& sequences, const std::vector<BundleRecord>& records,
                                      std::optional<uint64_t> active_sequence, RollbackPolicy policy,
                                      uint32_t max_retained) {
  std::vector<uint64_t> keep;
  const auto add = [&keep](uint64_t sequence) {
    if (std::find(keep.begin(), keep.end(), sequence) == keep.end()) keep.push_back(sequence);
  };
  if (active_sequence) {
    add(*active_sequence);
    if (auto target = rollback_target(records, *active_sequence, policy)) add(target->sequence);
  }
  // The floor of 2 leaves room for the active bundle and its rollback target, so a `max_retained`
  // of 0 or 1 acts as 2.
  const std::size_t limit = std::max<uint32_t>(2, max_retained);
  std::vector<uint64_t> newest_first;
  newest_first.reserve(records.size());
  for (const BundleRecord& record : records) newest_first.push_back(record.sequence);
  std::sort(newest_first.rbegin(), newest_first.rend());
  for (uint64_t sequence : newest_first) {
    if (keep.size() >= limit) break;
    // A record without a folder takes up no place. A folder without a record is not kept unless it
    // is the active one.
    if (std::find(sequences.begin(), sequences.end(), sequence) != sequences.end()) add(sequence);
  }
  return keep;
}

}  // namespace tessel::updater
