/*
 * Starts at the active pointer and tests the bundle it names in a fixed order: folder, record,
 * versions, host age, confirmation. The first test that settles the matter returns, and an empty
 * active field then means the built-in bundle. Only a completed rollback goes round again, because
 * the pointer has changed and its new target must pass the same tests. A fallback leaves pointer
 * and folder in place for the next start, while a discard or rollback changes the store.
 */
#include "host/updater/start_decision.h"

#include "shared/semver/semantic_version.h"

namespace tessel::updater {
namespace {

// The bundle belongs to an older host: compare with the host version that
// installed it, or, for a record without one, with its minimum host version.
bool installed_by_older_host(const BundleRecord& record, const SemanticVersion& host, const SemanticVersion& minimum) {
  // An installer version that does not parse counts as absent, so the minimum decides. With host
  // 2.1.0, installer 2.0.0 gives true and installer 2.1.0 gives false.
  if (record.installed_by_host) {
    if (auto installer = parse_semantic_version(*record.installed_by_host))
      return std::is_gt(compare(host, *installer));
  }
  return std::is_gt(compare(host, minimum));
}

}  // namespace

StartDecision decide_start_bundle(BundleStore& store, const UpdaterSettings& settings, std::string_view host_version) {
  StartDecision decision;
  auto& log = decision.log;
  struct Which {
    std::optional<std::string> version;
    std::optional<uint64_t> sequence;
  };
  // Both fields of Which are optional because a malformed pointer yields neither, and a missing
  // folder or unreadable record yields only the sequence. Callers pass a copy of record.version,
  // so the record stays usable afterwards.
  const auto dropped = [&decision](Which which, const char* event, std::string reason) {
    decision.history.push_back({{}, event, std::move(which.version), which.sequence, {}, std::move(reason)});
  };
  // Each round either decides or removes one bundle, so this ends.
  for (std::size_t round = 0; round <= store.bundle_sequences().size() + 1; ++round) {
    const ActivePointer pointer = store.read_pointer();
    if (!pointer.present) return decision;
    if (!pointer.sequence) {
      log.emplace_back("active pointer is malformed; serving the built-in bundle");
      dropped({}, "fallback-at-start", "the active pointer is malformed");
      return decision;
    }
    const uint64_t sequence = *pointer.sequence;
    const std::string name = BundleStore::folder_name(sequence);
    if (!store.has_bundle(sequence)) {
      log.push_back("active bundle " + name + " is missing; serving the built-in bundle");
      dropped({{}, sequence}, "fallback-at-start", "its folder is missing");
      return decision;
    }
    auto read = store.read_record(sequence);
    if (!read) {
      log.push_back("cannot read the record of " + name + " (" + read.error().text() +
                    "); serving the built-in bundle");
      dropped({{}, sequence}, "fallback-at-start", "its record cannot be read: " + read.error().text());
      return decision;
    }
    BundleRecord record = std::move(read.value());

    std::string error;
    const auto host = parse_semantic_version(host_version, &error);
    // The minimum is parsed only after the host version succeeded, so error still holds the
    // message of the parse that failed.
    const auto minimum = host ? parse_semantic_version(record.min_binary_version, &error) : std::nullopt;
    if (!host || !minimum) {
      log.push_back("version error in " + name + ": " + error + "; serving the built-in bundle");
      dropped({record.version, sequence}, "fallback-at-start", "version error: " + error);
      return decision;
    }
    // Equal versions pass. The bundle stays stored, so a later start on a new enough host finds it
    // again.
    if (std::is_lt(compare(*host, *minimum))) {
      log.push_back(name + " needs host " + record.min_binary_version + "; serving the built-in bundle");
      dropped({record.version, sequence}, "fallback-at-start", "needs host " + record.min_binary_version);
      return decision;
    }
    if (settings.binary_cache_policy == BinaryCachePolicy::discard_on_upgrade &&
        installed_by_older_host(record, *host, *minimum)) {
      log.push_back(name + " belongs to an older host; discarded");
      dropped({record.version, sequence}, "discard-at-start",
              "installed by an older host (" + record.installed_by_host.value_or(record.min_binary_version) + ")");
      // The pointer goes first: if it cannot be cleared, the folder stays and the pointer never
      // names a removed one.
      if (auto cleared = store.clear_pointer(); !cleared) log.push_back(cleared.error().text());
      else (void)store.remove_bundle(sequence);
      return decision;
    }
    if (!record.confirmed) {
      const ConfirmationPolicy& policy = settings.confirmation_policy;
      // With grace_starts 3, stored counts 0, 1 and 2 are served as starts 1 to 3, and count 3
      // rolls back. A grace of 0 acts like single_launch.
      const bool roll_back = policy.mode == ConfirmationMode::single_launch || policy.grace_starts == 0 ||
                             record.unconfirmed_starts >= policy.grace_starts;
      if (!roll_back) {
        ++record.unconfirmed_starts;
        // The count must be stored before the bundle is served; otherwise a bundle that never
        // confirms could start again and again without using up its grace.
        if (auto stored = store.write_record(record); !stored) {
          log.push_back("cannot count an unconfirmed start of " + name + " (" + stored.error().text() +
                        "); serving the built-in bundle");
          dropped({record.version, sequence}, "fallback-at-start",
                  "cannot count an unconfirmed start: " + stored.error().text());
          return decision;
        }
        log.push_back(name + " unconfirmed, start " + std::to_string(record.unconfirmed_starts) + " of " +
                      std::to_string(policy.grace_starts));
        decision.active = std::move(record);
        return decision;
      }
      // Nothing is being served yet, so the step between pointer change and removal has nothing to
      // do.
      auto rolled = roll_back_from(store, sequence, settings.rollback_policy, [](const auto&) {});
      // An error means the pointer was not moved, so the unconfirmed bundle is still named and
      // must not be served.
      if (!rolled) {
        log.push_back("cannot roll back the unconfirmed " + name + " (" + rolled.error().text() +
                      "); serving the built-in bundle");
        dropped({record.version, sequence}, "fallback-at-start",
                "not confirmed by the previous start; the rollback failed: " + rolled.error().text());
        return decision;
      }
      log.push_back("rolled back the unconfirmed " + name);
      dropped({record.version, sequence}, "rollback-at-start", "not confirmed by the previous start");
      continue;
    }
    decision.active = std::move(record);
    return decision;
  }
  return decision;
}

}  // namespace tessel::updater
