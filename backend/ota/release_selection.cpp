/*
 * Picks the release for an update check by walking the list from newest to oldest.
 */
#include "backend/ota/release_selection.h"

namespace tessel::backend {

namespace {

bool runs_on(const Release& release, const std::optional<SemanticVersion>& binary_version) {
  if (!binary_version) return true;
  const auto minimum = parse_semantic_version(release.min_binary_version);
  // An unreadable minimum rules the release out for a host that named its version.
  return minimum && compare(*minimum, *binary_version) <= 0;
}

}  // namespace

std::optional<Release> release_to_offer(const std::vector<Release>& newest_first, std::uint64_t current_sequence,
                                        const std::optional<SemanticVersion>& binary_version) {
  // With releases 9 (needs 3.0.0) and 7 (needs 1.0.0), a 2.0.0 host at 5 gets 7.
  for (const Release& release : newest_first) {
    if (release.sequence <= current_sequence) return std::nullopt;  // everything after is older still
    if (runs_on(release, binary_version)) return release;
  }
  return std::nullopt;
}

}  // namespace tessel::backend
