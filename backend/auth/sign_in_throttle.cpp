/*
 * Keeps a sliding window of failure times for each account and each address. An attempt is written
 * to both maps before the password is checked and taken back if the sign-in succeeds. One mutex
 * covers both maps, and the private helpers rely on their caller holding it.
 */
#include "backend/auth/sign_in_throttle.h"

#include <algorithm>

namespace tessel::backend {

namespace {

// Keys kept per map: past it, expired keys go and then an arbitrary one, so
// a flood of made-up e-mail addresses cannot grow memory without bound.
constexpr std::size_t kMaxTrackedKeys = 10000;

}  // namespace

std::optional<std::chrono::seconds> SignInThrottle::begin(const std::string& account, const std::string& address) {
  const TimePoint now = clock_.now();
  const std::lock_guard lock(mutex_);
  // Both keys are checked before either is recorded, so a refused attempt does not lengthen the
  // wait. With 30 and 90 seconds left, the caller gets 90.
  const auto account_wait = wait_for(accounts_, account, limits_.failures_per_account, now);
  const auto address_wait = wait_for(addresses_, address, limits_.failures_per_address, now);
  if (account_wait || address_wait) {
    return std::max(account_wait.value_or(std::chrono::seconds(0)), address_wait.value_or(std::chrono::seconds(0)));
  }
  record(accounts_, account, now);
  record(addresses_, address, now);
  return std::nullopt;
}

void SignInThrottle::succeeded(const std::string& account, const std::string& address) {
  const std::lock_guard lock(mutex_);
  accounts_.erase(account);
  const auto found = addresses_.find(address);
  if (found == addresses_.end()) return;
  // Removes the newest entry, which under parallel attempts may belong to another one; the number
  // left is still right. Older failures from this address stay.
  if (!found->second.empty()) found->second.pop_back();
  if (found->second.empty()) addresses_.erase(found);
}

std::optional<std::chrono::seconds> SignInThrottle::wait_for(FailureMap& map, const std::string& key, int allowed,
                                                             TimePoint now) {
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  // Times are appended in order, so expired ones sit at the front. A failure exactly one window
  // old has expired.
  Failures& failures = found->second;
  while (!failures.empty() && failures.front() + limits_.window <= now) failures.pop_front();
  if (failures.empty()) {
    map.erase(found);
    return std::nullopt;
  }
  // With a limit of 5, five counted attempts go through and the sixth is refused.
  if (static_cast<int>(failures.size()) < allowed) return std::nullopt;
  // The oldest failure leaving the window frees the next attempt; whole
  // seconds, rounded up, never 0.
  const auto left = failures.front() + limits_.window - now;
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(left);
  return std::max(seconds, std::chrono::seconds(1));
}

void SignInThrottle::record(FailureMap& map, const std::string& key, TimePoint now) {
  // A key already tracked never pushes another out, even when the map is full.
  if (!map.contains(key) && map.size() >= kMaxTrackedKeys) {
    forget_expired(map, now);
    // The evicted key loses its failure count and starts afresh.
    if (map.size() >= kMaxTrackedKeys) map.erase(map.begin());
  }
  map[key].push_back(now);
}

void SignInThrottle::forget_expired(FailureMap& map, TimePoint now) {
  // The last entry is the newest, so a key goes only when all its failures have expired.
  std::erase_if(map,
                [&](const auto& entry) { return entry.second.empty() || entry.second.back() + limits_.window <= now; });
}

}  // namespace tessel::backend
