// Which bundle the host serves from this start on: the active downloaded
// bundle when it is sound, compatible and confirmed (or still within its
// grace), else the bundle a rollback returns to, else the built-in one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/updater/bundle_record.h"
#include "host/updater/bundle_store.h"
#include "host/updater/lifecycle_log.h"
#include "host/updater/settings.h"

namespace tessel::updater {

struct StartDecision {
  std::optional<BundleRecord> active;  // none: the built-in bundle
  std::vector<std::string> log;        // what was decided and why, for "[ota]" lines
  // Bundles this start did not serve, for the lifecycle history (unstamped).
  std::vector<LifecycleEntry> history;
};

// May change the store: removes a discarded or rolled-back bundle and its
// pointer, counts an unconfirmed start. When a write fails the decision
// falls to the built-in bundle for this start, never to an unconfirmed one.
StartDecision decide_start_bundle(BundleStore& store, const UpdaterSettings& settings, std::string_view host_version);

// Moves the pointer from `removed` to the bundle `policy` chooses (or drops
// it), then removes the removed bundle's folder. Returns the new active
// bundle; an error when the pointer could not be changed. `before_removal`
// runs between the two steps (the file server switches there).
template <typename BeforeRemoval>
Result<std::optional<BundleRecord>> roll_back_from(BundleStore& store, uint64_t removed, RollbackPolicy policy,
                                                   BeforeRemoval before_removal);

}  // namespace tessel::updater

#include "host/updater/bundle_policy.h"

namespace tessel::updater {

template <typename BeforeRemoval>
Result<std::optional<BundleRecord>> roll_back_from(BundleStore& store, uint64_t removed, RollbackPolicy policy,
                                                   BeforeRemoval before_removal) {
  std::optional<BundleRecord> target = rollback_target(store.readable_records(), removed, policy);
  Result<void> moved = target ? store.point_at(target->sequence) : store.clear_pointer();
  if (!moved) return moved.error();
  before_removal(target);
  // The pointer no longer names it; a failure here leaves a folder for the
  // next cleaning.
  (void)store.remove_bundle(removed);
  return target;
}

}  // namespace tessel::updater
